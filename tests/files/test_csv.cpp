#include "files_test_support.h"
