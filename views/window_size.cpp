/*
 * Defines the two shared size variables, both zero until first assigned.
 */
#include "views/window_size.h"

int16_t WindowWidth;
int16_t WindowHeight;
