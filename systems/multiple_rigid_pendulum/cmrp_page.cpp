#include "systems/multiple_rigid_pendulum/cmrp_page.h"
