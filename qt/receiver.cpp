#include "qt/receiver.h"
