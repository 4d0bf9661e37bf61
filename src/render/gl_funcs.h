/*
 * Each GL function the renderer calls is named once in an X-macro list. RenderGl expands these
 * lists into pointer members, and render_gl_load expands the same lists into lookups of "gl"
 * followed by the name, so adding a name to a list adds both the member and its load. Core names
 * take their type from the prototype in GL/gl.h, while extension names carry their pointer type
 * from GL/glext.h. Loading needs a current context, and before it succeeds rgl() yields a table of
 * null pointers. The loader fails only for core names.
 */
#pragma once
// The GL entry points the renderer calls, loaded by name through the window's
// GL procedure lookup once the context is current: the OpenGL 1.x functions it
// draws and uploads with (all required), and the extension families (each may
// be missing; only those of the present extensions are used).
#include <GL/gl.h>
#include <GL/glext.h>

namespace rv {

// OpenGL 1.1 functions: X(name) for gl<name>.
// clang-format off
#define RV_GL_CORE_FUNCS(X) \
  X(GetString) \
  X(GetIntegerv) \
  X(GetFloatv) \
  X(GetError) \
  X(Enable) \
  X(Disable) \
  X(IsEnabled) \
  X(GenTextures) \
  X(DeleteTextures) \
  X(BindTexture) \
  X(TexImage2D) \
  X(TexSubImage2D) \
  X(TexParameteri) \
  X(TexParameterfv) \
  X(GetTexLevelParameteriv) \
  X(GetTexParameterfv) \
  X(GetTexImage) \
  X(PixelStorei) \
  X(ReadPixels) \
  X(Viewport) \
  X(Scissor) \
  X(Clear) \
  X(ClearColor) \
  X(MatrixMode) \
  X(LoadIdentity) \
  X(LoadMatrixf) \
  X(Ortho) \
  X(Frustum) \
  X(PushMatrix) \
  X(PopMatrix) \
  X(Translatef) \
  X(Rotatef) \
  X(Scalef) \
  X(Begin) \
  X(End) \
  X(Vertex2f) \
  X(Vertex3f) \
  X(Normal3f) \
  X(TexCoord2f) \
  X(Color4f) \
  X(Color4ub) \
  X(Lightfv) \
  X(LightModelfv) \
  X(Materialfv) \
  X(Materialf) \
  X(Fogf) \
  X(Fogfv) \
  X(Fogi) \
  X(TexEnvi) \
  X(BlendFunc) \
  X(DepthMask) \
  X(ColorMask) \
  X(DepthFunc) \
  X(DepthRange) \
  X(ShadeModel) \
  X(CullFace) \
  X(Hint) \
  X(Finish) \
  X(Flush) \
  X(PushAttrib) \
  X(PopAttrib) \
  X(MultMatrixf) \
  X(GetLightfv) \
  X(GetMaterialfv) \
  X(AlphaFunc) \
  X(GenLists) \
  X(NewList) \
  X(EndList) \
  X(CallList) \
  X(DeleteLists) \
  X(EnableClientState) \
  X(DisableClientState) \
  X(VertexPointer) \
  X(NormalPointer) \
  X(TexCoordPointer) \
  X(ColorPointer) \
  X(DrawElements) \
  X(CopyTexSubImage2D) \
  X(DrawArrays)
// clang-format on

// Extension functions: X(pointer type, name) for gl<name>.
#define RV_GL_MULTITEXTURE_FUNCS(X)                          \
  X(PFNGLACTIVETEXTUREARBPROC, ActiveTextureARB)             \
  X(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTextureARB) \
  X(PFNGLMULTITEXCOORD1DARBPROC, MultiTexCoord1dARB)         \
  X(PFNGLMULTITEXCOORD1DVARBPROC, MultiTexCoord1dvARB)       \
  X(PFNGLMULTITEXCOORD1FARBPROC, MultiTexCoord1fARB)         \
  X(PFNGLMULTITEXCOORD1FVARBPROC, MultiTexCoord1fvARB)       \
  X(PFNGLMULTITEXCOORD1IARBPROC, MultiTexCoord1iARB)         \
  X(PFNGLMULTITEXCOORD1IVARBPROC, MultiTexCoord1ivARB)       \
  X(PFNGLMULTITEXCOORD1SARBPROC, MultiTexCoord1sARB)         \
  X(PFNGLMULTITEXCOORD1SVARBPROC, MultiTexCoord1svARB)       \
  X(PFNGLMULTITEXCOORD2DARBPROC, MultiTexCoord2dARB)         \
  X(PFNGLMULTITEXCOORD2DVARBPROC, MultiTexCoord2dvARB)       \
  X(PFNGLMULTITEXCOORD2FARBPROC, MultiTexCoord2fARB)         \
  X(PFNGLMULTITEXCOORD2FVARBPROC, MultiTexCoord2fvARB)       \
  X(PFNGLMULTITEXCOORD2IARBPROC, MultiTexCoord2iARB)         \
  X(PFNGLMULTITEXCOORD2IVARBPROC, MultiTexCoord2ivARB)       \
  X(PFNGLMULTITEXCOORD2SARBPROC, MultiTexCoord2sARB)         \
  X(PFNGLMULTITEXCOORD2SVARBPROC, MultiTexCoord2svARB)       \
  X(PFNGLMULTITEXCOORD3DARBPROC, MultiTexCoord3dARB)         \
  X(PFNGLMULTITEXCOORD3DVARBPROC, MultiTexCoord3dvARB)       \
  X(PFNGLMULTITEXCOORD3FARBPROC, MultiTexCoord3fARB)         \
  X(PFNGLMULTITEXCOORD3FVARBPROC, MultiTexCoord3fvARB)       \
  X(PFNGLMULTITEXCOORD3IARBPROC, MultiTexCoord3iARB)         \
  X(PFNGLMULTITEXCOORD3IVARBPROC, MultiTexCoord3ivARB)       \
  X(PFNGLMULTITEXCOORD3SARBPROC, MultiTexCoord3sARB)         \
  X(PFNGLMULTITEXCOORD3SVARBPROC, MultiTexCoord3svARB)       \
  X(PFNGLMULTITEXCOORD4DARBPROC, MultiTexCoord4dARB)         \
  X(PFNGLMULTITEXCOORD4DVARBPROC, MultiTexCoord4dvARB)       \
  X(PFNGLMULTITEXCOORD4FARBPROC, MultiTexCoord4fARB)         \
  X(PFNGLMULTITEXCOORD4FVARBPROC, MultiTexCoord4fvARB)       \
  X(PFNGLMULTITEXCOORD4IARBPROC, MultiTexCoord4iARB)         \
  X(PFNGLMULTITEXCOORD4IVARBPROC, MultiTexCoord4ivARB)       \
  X(PFNGLMULTITEXCOORD4SARBPROC, MultiTexCoord4sARB)         \
  X(PFNGLMULTITEXCOORD4SVARBPROC, MultiTexCoord4svARB)

// The framebuffer-object functions are looked up as "gl" plus the name column, for example
// "glBindFramebufferEXT". The name must therefore match the exported symbol exactly, suffix
// included. The type column must match that function's signature, because the looked-up address is
// reinterpret_cast to it with no check. Any entry may stay null, since the loader does not test
// these.
#define RV_GL_FBO_FUNCS(X)                                                                   \
  X(PFNGLISRENDERBUFFEREXTPROC, IsRenderbufferEXT)                                           \
  X(PFNGLBINDRENDERBUFFEREXTPROC, BindRenderbufferEXT)                                       \
  X(PFNGLDELETERENDERBUFFERSEXTPROC, DeleteRenderbuffersEXT)                                 \
  X(PFNGLGENRENDERBUFFERSEXTPROC, GenRenderbuffersEXT)                                       \
  X(PFNGLRENDERBUFFERSTORAGEEXTPROC, RenderbufferStorageEXT)                                 \
  X(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, GetRenderbufferParameterivEXT)                   \
  X(PFNGLISFRAMEBUFFEREXTPROC, IsFramebufferEXT)                                             \
  X(PFNGLBINDFRAMEBUFFEREXTPROC, BindFramebufferEXT)                                         \
  X(PFNGLDELETEFRAMEBUFFERSEXTPROC, DeleteFramebuffersEXT)                                   \
  X(PFNGLGENFRAMEBUFFERSEXTPROC, GenFramebuffersEXT)                                         \
  X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, CheckFramebufferStatusEXT)                           \
  X(PFNGLFRAMEBUFFERTEXTURE1DEXTPROC, FramebufferTexture1DEXT)                               \
  X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, FramebufferTexture2DEXT)                               \
  X(PFNGLFRAMEBUFFERTEXTURE3DEXTPROC, FramebufferTexture3DEXT)                               \
  X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, FramebufferRenderbufferEXT)                         \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC, GetFramebufferAttachmentParameterivEXT) \
  X(PFNGLGENERATEMIPMAPEXTPROC, GenerateMipmapEXT)

// The shader-object functions follow the same two rules: the looked-up name is "gl" plus the
// second column, and the first column is the type the address is cast to. None is checked when
// loading, so any of them can be null after a successful load.
#define RV_GL_SHADER_FUNCS(X)                                  \
  X(PFNGLDELETEOBJECTARBPROC, DeleteObjectARB)                 \
  X(PFNGLGETHANDLEARBPROC, GetHandleARB)                       \
  X(PFNGLDETACHOBJECTARBPROC, DetachObjectARB)                 \
  X(PFNGLCREATESHADEROBJECTARBPROC, CreateShaderObjectARB)     \
  X(PFNGLSHADERSOURCEARBPROC, ShaderSourceARB)                 \
  X(PFNGLCOMPILESHADERARBPROC, CompileShaderARB)               \
  X(PFNGLCREATEPROGRAMOBJECTARBPROC, CreateProgramObjectARB)   \
  X(PFNGLATTACHOBJECTARBPROC, AttachObjectARB)                 \
  X(PFNGLLINKPROGRAMARBPROC, LinkProgramARB)                   \
  X(PFNGLUSEPROGRAMOBJECTARBPROC, UseProgramObjectARB)         \
  X(PFNGLVALIDATEPROGRAMARBPROC, ValidateProgramARB)           \
  X(PFNGLUNIFORM1FARBPROC, Uniform1fARB)                       \
  X(PFNGLUNIFORM1FVARBPROC, Uniform1fvARB)                     \
  X(PFNGLUNIFORM1IARBPROC, Uniform1iARB)                       \
  X(PFNGLUNIFORM1IVARBPROC, Uniform1ivARB)                     \
  X(PFNGLUNIFORM2FARBPROC, Uniform2fARB)                       \
  X(PFNGLUNIFORM2FVARBPROC, Uniform2fvARB)                     \
  X(PFNGLUNIFORM2IARBPROC, Uniform2iARB)                       \
  X(PFNGLUNIFORM2IVARBPROC, Uniform2ivARB)                     \
  X(PFNGLUNIFORM3FARBPROC, Uniform3fARB)                       \
  X(PFNGLUNIFORM3FVARBPROC, Uniform3fvARB)                     \
  X(PFNGLUNIFORM3IARBPROC, Uniform3iARB)                       \
  X(PFNGLUNIFORM3IVARBPROC, Uniform3ivARB)                     \
  X(PFNGLUNIFORM4FARBPROC, Uniform4fARB)                       \
  X(PFNGLUNIFORM4FVARBPROC, Uniform4fvARB)                     \
  X(PFNGLUNIFORM4IARBPROC, Uniform4iARB)                       \
  X(PFNGLUNIFORM4IVARBPROC, Uniform4ivARB)                     \
  X(PFNGLUNIFORMMATRIX2FVARBPROC, UniformMatrix2fvARB)         \
  X(PFNGLUNIFORMMATRIX3FVARBPROC, UniformMatrix3fvARB)         \
  X(PFNGLUNIFORMMATRIX4FVARBPROC, UniformMatrix4fvARB)         \
  X(PFNGLGETOBJECTPARAMETERFVARBPROC, GetObjectParameterfvARB) \
  X(PFNGLGETOBJECTPARAMETERIVARBPROC, GetObjectParameterivARB) \
  X(PFNGLGETINFOLOGARBPROC, GetInfoLogARB)                     \
  X(PFNGLGETATTACHEDOBJECTSARBPROC, GetAttachedObjectsARB)     \
  X(PFNGLGETUNIFORMLOCATIONARBPROC, GetUniformLocationARB)     \
  X(PFNGLGETACTIVEUNIFORMARBPROC, GetActiveUniformARB)         \
  X(PFNGLGETUNIFORMFVARBPROC, GetUniformfvARB)                 \
  X(PFNGLGETUNIFORMIVARBPROC, GetUniformivARB)                 \
  X(PFNGLGETSHADERSOURCEARBPROC, GetShaderSourceARB)

// Vertex-attribute functions are loaded like the other extension families: they are nullable,
// named by the second column, and cast to the first column's type.
#define RV_GL_ATTRIB_FUNCS(X)                                          \
  X(PFNGLVERTEXATTRIB1FARBPROC, VertexAttrib1fARB)                     \
  X(PFNGLVERTEXATTRIB1FVARBPROC, VertexAttrib1fvARB)                   \
  X(PFNGLVERTEXATTRIB1SARBPROC, VertexAttrib1sARB)                     \
  X(PFNGLVERTEXATTRIB1SVARBPROC, VertexAttrib1svARB)                   \
  X(PFNGLVERTEXATTRIB1DARBPROC, VertexAttrib1dARB)                     \
  X(PFNGLVERTEXATTRIB1DVARBPROC, VertexAttrib1dvARB)                   \
  X(PFNGLVERTEXATTRIB2FARBPROC, VertexAttrib2fARB)                     \
  X(PFNGLVERTEXATTRIB2FVARBPROC, VertexAttrib2fvARB)                   \
  X(PFNGLVERTEXATTRIB2SARBPROC, VertexAttrib2sARB)                     \
  X(PFNGLVERTEXATTRIB2SVARBPROC, VertexAttrib2svARB)                   \
  X(PFNGLVERTEXATTRIB2DARBPROC, VertexAttrib2dARB)                     \
  X(PFNGLVERTEXATTRIB2DVARBPROC, VertexAttrib2dvARB)                   \
  X(PFNGLVERTEXATTRIB3FARBPROC, VertexAttrib3fARB)                     \
  X(PFNGLVERTEXATTRIB3FVARBPROC, VertexAttrib3fvARB)                   \
  X(PFNGLVERTEXATTRIB3SARBPROC, VertexAttrib3sARB)                     \
  X(PFNGLVERTEXATTRIB3SVARBPROC, VertexAttrib3svARB)                   \
  X(PFNGLVERTEXATTRIB3DARBPROC, VertexAttrib3dARB)                     \
  X(PFNGLVERTEXATTRIB3DVARBPROC, VertexAttrib3dvARB)                   \
  X(PFNGLVERTEXATTRIB4FARBPROC, VertexAttrib4fARB)                     \
  X(PFNGLVERTEXATTRIB4FVARBPROC, VertexAttrib4fvARB)                   \
  X(PFNGLVERTEXATTRIB4SARBPROC, VertexAttrib4sARB)                     \
  X(PFNGLVERTEXATTRIB4SVARBPROC, VertexAttrib4svARB)                   \
  X(PFNGLVERTEXATTRIB4DARBPROC, VertexAttrib4dARB)                     \
  X(PFNGLVERTEXATTRIB4DVARBPROC, VertexAttrib4dvARB)                   \
  X(PFNGLVERTEXATTRIB4BVARBPROC, VertexAttrib4bvARB)                   \
  X(PFNGLVERTEXATTRIB4IVARBPROC, VertexAttrib4ivARB)                   \
  X(PFNGLVERTEXATTRIB4UBVARBPROC, VertexAttrib4ubvARB)                 \
  X(PFNGLVERTEXATTRIB4USVARBPROC, VertexAttrib4usvARB)                 \
  X(PFNGLVERTEXATTRIB4UIVARBPROC, VertexAttrib4uivARB)                 \
  X(PFNGLVERTEXATTRIB4NBVARBPROC, VertexAttrib4NbvARB)                 \
  X(PFNGLVERTEXATTRIB4NSVARBPROC, VertexAttrib4NsvARB)                 \
  X(PFNGLVERTEXATTRIB4NIVARBPROC, VertexAttrib4NivARB)                 \
  X(PFNGLVERTEXATTRIB4NUBVARBPROC, VertexAttrib4NubvARB)               \
  X(PFNGLVERTEXATTRIB4NUSVARBPROC, VertexAttrib4NusvARB)               \
  X(PFNGLVERTEXATTRIB4NUIVARBPROC, VertexAttrib4NuivARB)               \
  X(PFNGLVERTEXATTRIB4NUBARBPROC, VertexAttrib4NubARB)                 \
  X(PFNGLVERTEXATTRIBPOINTERARBPROC, VertexAttribPointerARB)           \
  X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, EnableVertexAttribArrayARB)   \
  X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, DisableVertexAttribArrayARB) \
  X(PFNGLBINDATTRIBLOCATIONARBPROC, BindAttribLocationARB)             \
  X(PFNGLGETACTIVEATTRIBARBPROC, GetActiveAttribARB)                   \
  X(PFNGLGETATTRIBLOCATIONARBPROC, GetAttribLocationARB)               \
  X(PFNGLGETVERTEXATTRIBDVARBPROC, GetVertexAttribdvARB)               \
  X(PFNGLGETVERTEXATTRIBFVARBPROC, GetVertexAttribfvARB)               \
  X(PFNGLGETVERTEXATTRIBIVARBPROC, GetVertexAttribivARB)               \
  X(PFNGLGETVERTEXATTRIBPOINTERVARBPROC, GetVertexAttribPointervARB)

// Every member defaults to nullptr, so a default-constructed RenderGl is the empty table that
// render_gl_reset assigns and rgl returns before loading. It is a plain copyable aggregate, which
// lets render_gl_load fill a local one and copy it in whole.
struct RenderGl {
// decltype of &::gl<name> gives the exact pointer type of the prototype from GL/gl.h, calling
// convention included. Each core name must therefore be declared at global scope there, or this
// line fails to compile.
#define RV_GL_CORE_MEMBER(name) decltype(&::gl##name) name = nullptr;
// Extension members take their type straight from the list's first column.
#define RV_GL_EXT_MEMBER(type, name) type name = nullptr;
  // The members appear in list order, one per X entry. The loader expands the same lists into the
  // same names, so a name present here is always given a lookup.
  RV_GL_CORE_FUNCS(RV_GL_CORE_MEMBER)
  RV_GL_MULTITEXTURE_FUNCS(RV_GL_EXT_MEMBER)
  RV_GL_FBO_FUNCS(RV_GL_EXT_MEMBER)
  RV_GL_SHADER_FUNCS(RV_GL_EXT_MEMBER)
  RV_GL_ATTRIB_FUNCS(RV_GL_EXT_MEMBER)
#undef RV_GL_CORE_MEMBER
#undef RV_GL_EXT_MEMBER
};

// Loads every entry point through the platform's lookup (the context must be
// current). False, with a log line naming it, when an OpenGL 1.1 function is
// missing; missing extension functions stay null.
bool render_gl_load();
// The loaded table (all null before render_gl_load).
const RenderGl& rgl();
// Whether the table is loaded.
bool render_gl_ready();
// Forgets the table (the context is gone).
void render_gl_reset();

}  // namespace rv
