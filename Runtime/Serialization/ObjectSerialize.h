// Defines an Object-derived class's virtual transfers (declared by DECLARE_OBJECT_SERIALIZE)
// from its template Transfer. Include in the class's .cpp only: it pulls in every kind.
#pragma once

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#define IMPLEMENT_OBJECT_SERIALIZE(Class)                                                      \
    void Class::VirtualTransfer(StreamWriteTransfer& transfer) { Transfer(transfer); }         \
    void Class::VirtualTransfer(StreamReadTransfer& transfer) { Transfer(transfer); }          \
    void Class::VirtualTransfer(PPtrRemapTransfer& transfer) { Transfer(transfer); }           \
    void Class::VirtualTransfer(TypeTreeBuildTransfer& transfer) { Transfer(transfer); }       \
    void Class::VirtualTransfer(TypeTreeReadTransfer& transfer) { Transfer(transfer); }
