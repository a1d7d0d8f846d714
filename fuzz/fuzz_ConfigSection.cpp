// Feeds arbitrary bytes to the reader of the settings file's [Config]
// section, the stored password included: nothing may crash, hang or leak;
// what it read and writes back reads the same again; a stored password it
// can read is valid text and comes back through a save as it was.
#include "settings/IniFile.h"
#include "settings/SettingsSchema.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool sameValues(const TConfigSection& A, const TConfigSection& B) {
    return A.Permissions == B.Permissions && A.KeyLengthIndex == B.KeyLengthIndex &&
           A.ProfileIndex == B.ProfileIndex && A.Timeout.Value == B.Timeout.Value &&
           A.MemoryPerFile.Value == B.MemoryPerFile.Value && A.Jobs.Value == B.Jobs.Value &&
           A.PdfA.Value == B.PdfA.Value && A.EpsCrop.Value == B.EpsCrop.Value &&
           A.AutoRotate.Value == B.AutoRotate.Value && A.Placement == B.Placement;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TConfigSection read = TConfigSection::Read(TIniFile::FromBytes(bytes));

    TIniFile saved = TIniFile::FromBytes(QByteArray());
    read.Write(saved);
    if (!sameValues(read, TConfigSection::Read(saved)))
        std::abort();

    TSecret password;
    if (DecryptStoredPassword(read.Password, password) && !password.IsEmpty()) {
        const bool utf8Form = read.Password.startsWith(QLatin1String("{utf8}"));
        if (utf8Form && !password.IsValidUtf8())
            std::abort();
        TSecret back;
        if (StoredPasswordKeeps(password) &&
            (!DecryptStoredPassword(EncryptStoredPassword(password), back) ||
             back.View() != password.View()))
            std::abort();
    }
    return 0;
}
