// One face of the flat-coloured six-sided sky: the face's colour property (FACE_COLOR) fills it.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 FACE_COLOR;
};
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = FACE_COLOR;
}
