#pragma once

#include <string>

namespace test_support {

// A certificate authority made with OpenSSL when first asked for, and a
// server certificate it signed for localhost and 127.0.0.1. The PEM files
// live in a temporary folder for the rest of the process; nothing is
// checked in.
class TestCa
{
public:
    // The one authority of the test process; throws std::runtime_error when
    // OpenSSL fails.
    static const TestCa& Get();

    const std::string& CaCertificatePath() const { return caCertificate; }
    const std::string& ServerCertificatePath() const { return serverCertificate; }
    const std::string& ServerKeyPath() const { return serverKey; }

    // Makes the connection's requests trust this authority alone
    // (TOPIQA_CA_BUNDLE) and the login window accept the server
    // certificate for 127.0.0.1.
    static void Trust();

    ~TestCa();

private:
    TestCa();

    std::string folder;
    std::string caCertificate;
    std::string serverCertificate;
    std::string serverKey;
};

} // namespace test_support
