# The physics kit's solver (Debian's Bullet, libbullet-dev): its flags reach only the kit's back
# end (Modules/Physics/Kit/Bullet/*.cpp), its libraries every program that links the engine.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVRI_BULLET REQUIRED bullet)

# The flags must match the library's precision: a small program built with them links a
# constructor whose mangled name carries the scalar type, so a mismatch fails here and not at run
# time.
set(kavri_bullet_probe_dir ${CMAKE_BINARY_DIR}/BulletProbe)
file(WRITE ${kavri_bullet_probe_dir}/probe.cpp "#include <LinearMath/btTransform.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
int main() { btCapsuleShapeX capsule(btScalar(0.5), btScalar(1)); btVector3 a, b; capsule.getAabb(btTransform::getIdentity(), a, b); return a.x() < 0 ? 0 : 1; }
")
string(REPLACE ";" " " kavri_bullet_probe_flags "${KAVRI_BULLET_CFLAGS}")
try_compile(kavri_bullet_precision_ok ${kavri_bullet_probe_dir}/build SOURCES ${kavri_bullet_probe_dir}/probe.cpp
  COMPILE_DEFINITIONS ${KAVRI_BULLET_CFLAGS}
  LINK_LIBRARIES ${KAVRI_BULLET_LINK_LIBRARIES}
  OUTPUT_VARIABLE kavri_bullet_probe_output)
if(NOT kavri_bullet_precision_ok)
  message(FATAL_ERROR "Bullet does not link with the flags pkg-config gives (precision mismatch?):\n${kavri_bullet_probe_output}")
endif()

file(GLOB kavri_bullet_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Modules/Physics/Kit/Bullet/*.cpp)
set_source_files_properties(${kavri_bullet_sources} PROPERTIES COMPILE_OPTIONS "${KAVRI_BULLET_CFLAGS}")
target_link_libraries(KavriRuntimeDeps INTERFACE ${KAVRI_BULLET_LINK_LIBRARIES})
