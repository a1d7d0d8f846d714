#include "conversion/qpdf/Saslprep.h"

#include "conversion/SecretWipe.h"

#include <stringprep.h>

#include <cstdlib>
#include <string.h>

bool SaslPrep(const QString& Password, std::string& Out) {
    QByteArray In = Password.toUtf8();
    char* Prepared = nullptr;
    const int Rc = stringprep_profile(In.constData(), &Prepared, "SASLprep", STRINGPREP_NO_UNASSIGNED);
    WipeBytes(In);
    if (Rc != STRINGPREP_OK || !Prepared) {
        std::free(Prepared);
        return false;
    }
    Out.assign(Prepared);
    explicit_bzero(Prepared, strlen(Prepared));
    std::free(Prepared);
    return true;
}
