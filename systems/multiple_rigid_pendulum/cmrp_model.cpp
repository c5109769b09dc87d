#include "systems/multiple_rigid_pendulum/cmrp_model.h"
