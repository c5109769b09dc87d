#include "systems/multiple_pendulum/cmp_model.h"
