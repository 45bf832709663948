# The shader expression language's scanner and GLR parser, generated from their rule files by
# flex and bison (host tools) into the build folder and compiled with the engine.
find_package(BISON 3.8 REQUIRED)
find_package(FLEX 2.6 REQUIRED)
set(kavri_expression_dir ${CMAKE_SOURCE_DIR}/Runtime/Shaders/Expressions)
set(kavri_expression_out ${CMAKE_BINARY_DIR}/generated/Expressions)
file(MAKE_DIRECTORY ${kavri_expression_out})
# -l: no #line directives, so compiler messages and the compiler cache do not depend on the
# source folder's path.
bison_target(KavriExpressionParser ${kavri_expression_dir}/ExpressionParser.y ${kavri_expression_out}/ExpressionParser.cpp
  COMPILE_FLAGS "-l -Wall")
flex_target(KavriExpressionScanner ${kavri_expression_dir}/ExpressionScanner.l ${kavri_expression_out}/ExpressionScanner.cpp
  COMPILE_FLAGS "-L")
set(kavri_expression_generated ${BISON_KavriExpressionParser_OUTPUT_SOURCE} ${FLEX_KavriExpressionScanner_OUTPUTS})
# Generated code: the skeletons' own casts and unused helpers.
set_source_files_properties(${kavri_expression_generated} PROPERTIES
  COMPILE_OPTIONS "-Wno-sign-compare;-Wno-unused-function;-Wno-unused-but-set-variable;-Wno-unused-variable;-Wno-missing-field-initializers;-Wno-implicit-fallthrough")
target_sources(KavriRuntime PRIVATE ${kavri_expression_generated})
