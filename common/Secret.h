#pragma once
// A secret (a password, a key) in bytes that only it holds: never shared
// behind the caller's back as a QString or QByteArray is, moved rather than
// copied (a second copy is made only by Clone()), and overwritten with zeros
// before its memory goes back. Text secrets are kept as UTF-8.
//
// The jobs of one run refer to one password through TSharedSecret: the bytes
// exist once and are wiped when the last job that needs them is gone.
#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

class TSecret {
public:
    TSecret() noexcept = default;
    // A copy of Bytes; what the caller had stays the caller's to wipe.
    explicit TSecret(std::string_view Bytes);
    // The UTF-8 of Text. A broken surrogate half keeps its code point, so
    // that IsValidUtf8 refuses such text rather than a changed password.
    static TSecret FromText(const QString& Text);
    // As FromText, and Text is wiped and emptied: for a string that is the
    // secret's only other home.
    static TSecret TakeText(QString& Text);

    TSecret(TSecret&& Other) noexcept;
    TSecret& operator=(TSecret&& Other) noexcept;
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    ~TSecret() { Clear(); }

    // A second, independent copy, made on purpose.
    TSecret Clone() const { return TSecret(View()); }

    bool IsEmpty() const noexcept { return FSize == 0; }
    std::size_t Size() const noexcept { return FSize; }
    std::string_view View() const noexcept { return {CStr(), FSize}; }
    // The bytes with a NUL after them, for C interfaces; "" when empty.
    const char* CStr() const noexcept { return FData ? FData.get() : ""; }
    bool Contains(char Byte) const noexcept { return View().find(Byte) != std::string_view::npos; }
    // Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool IsValidUtf8() const noexcept;

    // Room for Bytes bytes in all, so that appending up to it moves nothing.
    void Reserve(std::size_t Bytes);
    // Grows by Bytes; a buffer that is outgrown is wiped before it goes.
    void Append(std::string_view Bytes);
    void Append(char Byte) { Append(std::string_view(&Byte, 1)); }
    // Wipes and empties.
    void Clear() noexcept;

private:
    std::unique_ptr<char[]> FData; // FSize bytes and a NUL, in FCapacity + 1
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

using TSharedSecret = std::shared_ptr<const TSecret>;

// Secret handed to the shared owners of a run; null when it is empty.
TSharedSecret ShareSecret(TSecret&& Secret);

// Whether a shared secret holds any bytes.
inline bool HasSecret(const TSharedSecret& Secret) {
    return Secret && !Secret->IsEmpty();
}

// A QString made from a secret for the moments a Qt text function must see
// it (normalization, a code page); wiped when it goes, and not copyable.
class TSecretQString {
public:
    explicit TSecretQString(const TSecret& Secret);
    ~TSecretQString();
    TSecretQString(const TSecretQString&) = delete;
    TSecretQString& operator=(const TSecretQString&) = delete;
    const QString& Text() const noexcept { return FText; }

private:
    QString FText;
};
