#include "kr_gui.h"

#include "utils/KrMessageThreadHandOver.cpp"
