#include "systems/parallel_rigid_pendulum/smrp_page.h"
