#pragma once
// The category model lives with the notebook; this name stays for the code
// that still includes it here.

#include "notebook/category_model.h"
