// Shows what the library offers so far.
#include <iostream>

int main()
{
    std::cout << "Topiqa data-management library\n";
    return 0;
}
