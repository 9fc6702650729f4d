#include "Mfc.h"

// The framework owns the program's start, as it owns its one application object.
int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
