// NOVR16: the form-based bench tester of the KL-NOVR-16 card.

#include "GetTickCount.h"
#include "NOVR16Project.h"
#include "NOVRForm.h"
#include "Queld32Driver.h"

int main(int argc, char** argv)
{
    Queld32Driver port;
    return forms::Run(argc, argv, NOVR16Project, [&port] { return std::make_unique<NOVRForm>(port, GetTickCount); });
}
