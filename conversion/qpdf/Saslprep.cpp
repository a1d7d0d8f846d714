/*
 * Runs libidn's stringprep on a password and wipes the library's heap copy once Out holds the
 * result.
 */
#include "conversion/qpdf/Saslprep.h"

#include <stringprep.h>

#include <cstdlib>
#include <string.h>

bool SaslPrep(const TSecret& Password, TSecret& Out) {
    Out.Clear();
    char* Prepared = nullptr;
    // The flag makes code points unassigned in Unicode 3.2 fail too.
    const int Rc =
        stringprep_profile(Password.CStr(), &Prepared, "SASLprep", STRINGPREP_NO_UNASSIGNED);
    if (Rc != STRINGPREP_OK || !Prepared) {
        std::free(Prepared);
        return false;
    }
    const size_t Length = strlen(Prepared);
    Out.Reserve(Length);
    Out.Append(std::string_view(Prepared, Length));
    // A plain memset just before free could be optimized away.
    explicit_bzero(Prepared, Length);
    std::free(Prepared);
    return true;
}
