// Writes its arguments, one a line, to the file named by ECHO_ARGUMENTS_FILE.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    const char* file = std::getenv("ECHO_ARGUMENTS_FILE");
    if (file == nullptr)
        return 2;
    std::ofstream out(file);
    for (int i = 1; i < argc; ++i)
        out << argv[i] << "\n";
    return out ? 0 : 3;
}
