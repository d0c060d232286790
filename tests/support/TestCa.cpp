#include "TestCa.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/filesystem.hpp>

namespace test_support {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Gives each error the "test CA: " prefix and a short name of the step that failed.
void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test CA: ") + what);
}

Key NewKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer is passed so that key identifier extensions can be derived from it; for the CA it
    // is the certificate itself.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Certificate NewCertificate(EVP_PKEY* key, const char* commonName, long serial)
{
    Certificate certificate(X509_new(), &X509_free);
    Check(certificate != nullptr, "certificate");
    // Versions are counted from zero, so 2 means X.509 v3, which is needed to carry extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Valid from one hour ago, which absorbs small clock differences, to 7 * 24 * 3600 = 604800
    // seconds ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    // A length of -1 takes the string up to its terminator, and a location of -1 appends the
    // entry.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return certificate;
}

void WritePem(const std::string& path, X509* certificate, EVP_PKEY* key)
{
    FILE* file = std::fopen(path.c_str(), "w");
    Check(file != nullptr, "file");
    // A non-null certificate takes precedence; the key is written only when the certificate is
    // null, and it is unencrypted so the server can load it without a passphrase.
    const bool ok = certificate != nullptr ? PEM_write_X509(file, certificate) == 1
                                           : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // The file is closed before the result is checked, so a failed write does not leave the handle
    // open.
    std::fclose(file);
    Check(ok, "PEM");
}

} // namespace

void TestCa::Trust()
{
    const TestCa& ca = Get();
    setenv("TOPIQA_CA_BUNDLE", ca.CaCertificatePath().c_str(), 1);
    setenv("TOPIQA_LOGIN_TRUSTED_CERT", ca.ServerCertificatePath().c_str(), 1);
    setenv("TOPIQA_LOGIN_TRUSTED_HOST", "127.0.0.1", 1);
}

const TestCa& TestCa::Get()
{
    // If the constructor throws, the static stays uninitialised and the next call tries again.
    static const TestCa authority;
    return authority;
}

TestCa::~TestCa()
{
    boost::system::error_code ignored;
    // The error_code overload is used so that the destructor cannot throw.
    boost::filesystem::remove_all(folder, ignored);
}

TestCa::TestCa()
{
    // Each % becomes a random hex digit, so separate test processes get separate folders.
    folder = (boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("topiqa-ca-%%%%%%%%")).string();
    boost::filesystem::create_directories(folder);

    Key caKey = NewKey();
    Certificate ca = NewCertificate(caKey.get(), "Topiqa Test CA", 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server's authority key identifier below reads this hash from the CA, so this extension
    // must be present first.
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // Signing comes after all extensions, because the signature covers them.
    Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signature");

    Key serverKeyPair = NewKey();
    Certificate server = NewCertificate(serverKeyPair.get(), "localhost", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    // Both names are listed so that verification by host name and by address both succeed.
    AddExtension(server.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // With "always", the extension fails, and Check throws, if the CA has no subject key
    // identifier.
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "server signature");

    caCertificate = folder + "/ca.pem";
    serverCertificate = folder + "/server.pem";
    serverKey = folder + "/server-key.pem";
    WritePem(caCertificate, ca.get(), nullptr);
    WritePem(serverCertificate, server.get(), nullptr);
    WritePem(serverKey, nullptr, serverKeyPair.get());
}

} // namespace test_support
