// The built-in test runner.
#include "test/URestoreCollectedMessages.h"
