#include "kr_gui.h"

#include "utils/KrMessageThreadHandOver.cpp"
#include "utils/KrWindowClosings.cpp"
#include "params/KrParamsAttachment.cpp"
