#include "TFormat.h"
