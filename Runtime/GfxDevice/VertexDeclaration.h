// The device-independent base of vertex declaration objects: each device derives its own and
// destroys it through the virtual destructor.
#pragma once

struct VertexDeclaration
{
    virtual ~VertexDeclaration() = default;
};
