// The managed classes native 2D physics code creates (the collision record, the contact point and
// the cast hit), looked up once and rebuilt after every assembly reload.
#pragma once

typedef struct _MonoClass MonoClass;

struct Physics2DScriptingClasses
{
    MonoClass* collision2DClass;
    MonoClass* contactPoint2DClass;
    MonoClass* raycastHit2DClass;
};

// The current record, built on first use (with the reload callbacks registered then).
Physics2DScriptingClasses* GetPhysics2DScriptingClasses();
void BuildPhysics2DScriptingClasses();
void FreePhysics2DScriptingClasses();
