// The loopback world a session of the add-on runs against: the BCF API
// server with its sample project and identity provider (PKCE S256 checked),
// and the admin service, on 127.0.0.1 with ephemeral ports and a CA made at
// run time. Writes the CA certificate and the server certificate the login
// window accepts into FOLDER, prints the settings a client needs as
// NAME=VALUE lines ended by an empty line, and serves until its standard
// input closes.
//
//   topiqa_loopback FOLDER

#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <string>

#include <boost/filesystem.hpp>

#include "LoopbackBcfServer.h"
#include "LoopbackSoapService.h"
#include "TestCa.h"

namespace {

// Copies the file into the folder under name; an earlier copy is replaced only by a complete one.
std::string Publish(const std::string& file, const boost::filesystem::path& folder, const std::string& name)
{
    const boost::filesystem::path target = folder / name;
    const boost::filesystem::path partial = folder / (name + ".partial");
    boost::filesystem::copy_file(file, partial, boost::filesystem::copy_options::overwrite_existing);
    boost::filesystem::rename(partial, target);
    return boost::filesystem::absolute(target).string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: topiqa_loopback FOLDER\n";
        return 2;
    }
    try
    {
        const boost::filesystem::path folder(argv[1]);
        boost::filesystem::create_directories(folder);
        const test_support::TestCa& ca = test_support::TestCa::Get();
        test_support::LoopbackBcfServer bcf(test_support::LoopbackBcfServer::Shape::Extended);
        bcf.InstallSampleData();
        // A session reads back what it published.
        bcf.KeepPublishedTopics();
        test_support::LoopbackSoapService admin;
        // A newer add-on is announced; its download address is only ever printed by the session's opener.
        admin.SetResult("<Version>9.0.0.0</Version><Location>https://" + bcf.Server().Authority()
                        + "/downloads/topiqa-9.zip</Location>");
        const std::string caFile = Publish(ca.CaCertificatePath(), folder, "loopback-ca.pem");
        const std::string serverFile = Publish(ca.ServerCertificatePath(), folder, "loopback-server.pem");

        // The identity provider answers on the BCF server's address: its discovery names it.
        std::cout << "TOPIQA_ISSUE_SERVER=" << bcf.Server().Authority() << "\n"
                  << "TOPIQA_CA_BUNDLE=" << caFile << "\n"
                  << "TOPIQA_LOGIN_TRUSTED_CERT=" << serverFile << "\n"
                  << "TOPIQA_LOGIN_TRUSTED_HOST=127.0.0.1\n"
                  << "TOPIQA_CLIENT_SECRET=" << test_support::LoopbackBcfServer::ClientSecret() << "\n"
                  << "TOPIQA_ADMIN_SERVICE_URL=" << admin.Root() << "\n"
                  << "\n"
                  << std::flush;

        std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    }
    catch (const std::exception& error)
    {
        std::cerr << "topiqa_loopback: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
