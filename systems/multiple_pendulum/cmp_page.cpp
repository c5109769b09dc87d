#include "systems/multiple_pendulum/cmp_page.h"
