#include "Spi25Type.h"

#include <strings.h>

MemoryGeometry Spi25Type::geometry() const
{
    MemoryGeometry geometry;
    geometry.size = size;
    geometry.pageSize = pageSize;
    geometry.pageTime = writeCycle();
    return geometry;
}

std::vector<std::string> Spi25Type::names() const
{
    std::vector<std::string> all{name};
    all.insert(all.end(), aliases.begin(), aliases.end());
    return all;
}

bool Spi25Type::isNamed(const std::string &other) const
{
    for (const std::string &own : names()) {
        if (::strcasecmp(own.c_str(), other.c_str()) == 0)
            return true;
    }
    return false;
}
