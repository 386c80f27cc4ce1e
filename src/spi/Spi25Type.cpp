#include "Spi25Type.h"

MemoryGeometry Spi25Type::geometry() const
{
    MemoryGeometry geometry;
    geometry.size = size;
    geometry.pageSize = pageSize;
    geometry.pageTime = writeCycle();
    return geometry;
}
