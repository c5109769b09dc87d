#include "systems/parallel_rigid_pendulum/parallel_model.h"
