#include "services/update_check.h"

bool StartUpdateCheck() {
    return false;
}
