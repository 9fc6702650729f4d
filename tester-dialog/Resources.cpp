#include "Mfc.h"
#include "PLOM16Resources.h"

// The compiled PLOM16.rc is the program's resource module.
const rc::ResourceModule& AfxGetResourceModule()
{
    return PLOM16Resources();
}
