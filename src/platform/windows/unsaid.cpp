// What the Windows back end does not tell or do yet: the cause of a missing
// FILE_ID.DIZ, and removing a list that a failed write left empty.
#include "platform/platform.h"

const char* platform::description_failure_reason()
{
    return nullptr;
}

bool platform::discard_created_file(handle, const char*)
{
    return false;
}
