#include "systems/parallel_rigid_pendulum/sqrp_page.h"
