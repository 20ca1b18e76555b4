#include "web/API_Adaptor_Deleting.h"

void API_Adaptor_Deleting::handleIdle()
{
    delete this;
}
