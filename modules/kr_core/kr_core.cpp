#include "kr_core.h"

#include "params/KrParamsManager.cpp"
#include "params/KrValueConversions.cpp"
#include "params/KrDawParameter.cpp"
#include "commands/CommandManager.cpp"
#include "plugin/KrMessageThread.cpp"
#include "plugin/KrPluginInstance.cpp"
