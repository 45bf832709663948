// The stored values of an object's classes, kept before a read: a stored form that ends early is
// refused whole, the base classes' fields included, so the object keeps what it had.
#pragma once

#include <tuple>

template<class... Parts>
class Physics2DStoredSnapshot
{
public:
    template<class Object>
    explicit Physics2DStoredSnapshot(const Object& object) : m_Values(static_cast<const Parts&>(object)...)
    {
    }
    template<class Object>
    void Restore(Object& object) const
    {
        ((static_cast<Parts&>(object) = std::get<Parts>(m_Values)), ...);
    }

private:
    std::tuple<Parts...> m_Values;
};
