(* test_glgen.ml -- the generator of Kanv_gl.Gl on a small registry: a few
   commands of each argument kind, and what it must write for them (the
   interface line, the external, the C stub), the names and the versions. *)

open Testing

let registry =
  {|<?xml version="1.0" encoding="UTF-8"?>
<registry>
  <!-- a comment, and entities: &lt;&amp;&gt; -->
  <enums namespace="GL" group="Misc">
    <enum value="0x0BA2" name="GL_VIEWPORT"/>
    <enum value="1" name="GL_TRUE"/>
    <enum value="0x8037" name="GL_2D"/>
    <enum value="0x1400" name="GL_TYPE"/>
    <enum value="0xFFFFFFFFFFFFFFFF" name="GL_TIMEOUT_IGNORED" type="ull"/>
    <enum value="0x9999" name="GL_ES_ONLY" api="gles2"/>
  </enums>
  <commands namespace="GL">
    <command><proto>void <name>glNormal3f</name></proto>
      <param><ptype>GLfloat</ptype> <name>nx</name></param><param><ptype>GLfloat</ptype> <name>ny</name></param>
      <param><ptype>GLfloat</ptype> <name>nz</name></param></command>
    <command><proto>void <name>glViewport</name></proto><param><ptype>GLint</ptype> <name>x</name></param>
      <param><ptype>GLint</ptype> <name>y</name></param><param><ptype>GLsizei</ptype> <name>width</name></param>
      <param><ptype>GLsizei</ptype> <name>height</name></param></command>
    <command><proto><ptype>GLenum</ptype> <name>glGetError</name></proto></command>
    <command><proto><ptype>GLboolean</ptype> <name>glIsBuffer</name></proto><param><ptype>GLuint</ptype> <name>buffer</name></param></command>
    <command><proto>void <name>glGenBuffers</name></proto><param><ptype>GLsizei</ptype> <name>n</name></param>
      <param len="n"><ptype>GLuint</ptype> *<name>buffers</name></param></command>
    <command><proto>void <name>glUniformMatrix4fv</name></proto><param><ptype>GLint</ptype> <name>location</name></param>
      <param><ptype>GLsizei</ptype> <name>count</name></param><param><ptype>GLboolean</ptype> <name>transpose</name></param>
      <param len="count*16">const <ptype>GLfloat</ptype> *<name>value</name></param></command>
    <command><proto>void <name>glBufferData</name></proto><param><ptype>GLenum</ptype> <name>target</name></param>
      <param><ptype>GLsizeiptr</ptype> <name>size</name></param><param len="size">const void *<name>data</name></param>
      <param><ptype>GLenum</ptype> <name>usage</name></param></command>
    <command><proto>void <name>glDrawElements</name></proto><param><ptype>GLenum</ptype> <name>mode</name></param>
      <param><ptype>GLsizei</ptype> <name>count</name></param><param><ptype>GLenum</ptype> <name>type</name></param>
      <param len="COMPSIZE(count,type)">const void *<name>indices</name></param></command>
    <command><proto><ptype>GLint</ptype> <name>glGetUniformLocation</name></proto><param><ptype>GLuint</ptype> <name>program</name></param>
      <param>const <ptype>GLchar</ptype> *<name>name</name></param></command>
    <command><proto>void <name>glShaderSource</name></proto><param><ptype>GLuint</ptype> <name>shader</name></param>
      <param><ptype>GLsizei</ptype> <name>count</name></param><param len="count">const <ptype>GLchar</ptype> *const*<name>string</name></param>
      <param len="count">const <ptype>GLint</ptype> *<name>length</name></param></command>
    <command><proto>void <name>glTransformFeedbackVaryings</name></proto><param><ptype>GLuint</ptype> <name>program</name></param>
      <param><ptype>GLsizei</ptype> <name>count</name></param><param len="count">const <ptype>GLchar</ptype> *const*<name>varyings</name></param>
      <param><ptype>GLenum</ptype> <name>bufferMode</name></param></command>
    <command><proto>void <name>glGetShaderInfoLog</name></proto><param><ptype>GLuint</ptype> <name>shader</name></param>
      <param><ptype>GLsizei</ptype> <name>bufSize</name></param><param len="1"><ptype>GLsizei</ptype> *<name>length</name></param>
      <param len="bufSize"><ptype>GLchar</ptype> *<name>infoLog</name></param></command>
    <command><proto>void <name>glDebugMessageCallback</name></proto><param><ptype>GLDEBUGPROC</ptype> <name>callback</name></param>
      <param>const void *<name>userParam</name></param></command>
    <command><proto><ptype>GLsync</ptype> <name>glFenceSync</name></proto><param><ptype>GLenum</ptype> <name>condition</name></param>
      <param><ptype>GLbitfield</ptype> <name>flags</name></param></command>
    <command><proto>void <name>glWaitSync</name></proto><param><ptype>GLsync</ptype> <name>sync</name></param>
      <param><ptype>GLbitfield</ptype> <name>flags</name></param><param><ptype>GLuint64</ptype> <name>timeout</name></param></command>
    <command><proto>const <ptype>GLubyte</ptype> *<name>glGetString</name></proto><param><ptype>GLenum</ptype> <name>name</name></param></command>
    <command><proto>void <name>glGetPointerv</name></proto><param><ptype>GLenum</ptype> <name>pname</name></param>
      <param>void **<name>params</name></param></command>
    <command><proto>void <name>glBegin</name></proto><param><ptype>GLenum</ptype> <name>mode</name></param></command>
    <command><proto>void <name>glNotInAnyFeature</name></proto></command>
  </commands>
  <feature api="gl" name="GL_VERSION_1_0" number="1.0">
    <require><command name="glNormal3f"/><command name="glViewport"/><command name="glGetError"/>
      <command name="glGetString"/><command name="glBegin"/><command name="glGetPointerv"/>
      <enum name="GL_VIEWPORT"/><enum name="GL_TRUE"/><enum name="GL_2D"/><enum name="GL_TYPE"/></require>
  </feature>
  <feature api="gl" name="GL_VERSION_1_5" number="1.5">
    <require><command name="glIsBuffer"/><command name="glGenBuffers"/><command name="glBufferData"/>
      <command name="glDrawElements"/></require>
  </feature>
  <feature api="gl" name="GL_VERSION_2_0" number="2.0">
    <require><command name="glUniformMatrix4fv"/><command name="glGetUniformLocation"/><command name="glShaderSource"/>
      <command name="glGetShaderInfoLog"/></require>
  </feature>
  <feature api="gl" name="GL_VERSION_3_2" number="3.2">
    <require><command name="glFenceSync"/><command name="glWaitSync"/><enum name="GL_TIMEOUT_IGNORED"/></require>
    <remove profile="core"><command name="glBegin"/></remove>
  </feature>
  <feature api="gl" name="GL_VERSION_3_0" number="3.0">
    <require profile="core"><command name="glTransformFeedbackVaryings"/></require>
    <require><command name="glTransformFeedbackVaryings"/></require>
  </feature>
  <feature api="gles2" name="GL_ES_VERSION_2_0" number="2.0">
    <require><command name="glNotInAnyFeature"/><enum name="GL_ES_ONLY"/></require>
  </feature>
  <extensions>
    <extension name="GL_KHR_debug" supported="gl|glcore|gles2">
      <require><command name="glDebugMessageCallback"/></require>
    </extension>
    <extension name="GL_ARB_sync" supported="gl|glcore">
      <require><command name="glFenceSync"/></require>
    </extension>
  </extensions>
</registry>|}

let selection () = Glgen.select ~extensions:[ "GL_KHR_debug" ] (Glgen.read_registry registry)
let output () = Glgen.generate (selection ())

let lines text = String.split_on_char '\n' text

(* Whether [text] holds [block], line for line, somewhere. *)
let holds text block =
  let t = Array.of_list (lines text) and b = Array.of_list (lines block) in
  let n = Array.length b in
  let rec at i = i + n <= Array.length t && (Array.sub t i n = b || at (i + 1)) in
  at 0

let check_holds what text block = if not (holds text block) then fail (Printf.sprintf "%s: missing\n%s" what block)

let () =
  test "names: functions, enums and their clashes, keywords, leading digits" (fun () ->
      List.iter
        (fun (gl, ml) -> check_string gl ml (Glgen.function_name gl))
        [ ("glGetError", "get_error"); ("glTexImage2D", "tex_image2d"); ("glUniformMatrix4fv", "uniform_matrix4fv");
          ("glBegin", "begin_"); ("glEnd", "end_"); ("glVertexAttribIPointer", "vertex_attrib_ipointer") ];
      let functions = Hashtbl.create 4 in
      Hashtbl.replace functions "viewport" ();
      List.iter
        (fun (gl, ml) -> check_string gl ml (Glgen.enum_name ~functions gl))
        [ ("GL_COLOR_BUFFER_BIT", "color_buffer_bit"); ("GL_TEXTURE_2D", "texture_2d"); ("GL_VIEWPORT", "viewport_enum");
          ("GL_2D", "_2d"); ("GL_TRUE", "true_"); ("GL_TYPE", "type_") ]);

  test "the registry: versions, core removals, providers, the gl API only" (fun () ->
      let sel = selection () in
      let origin name = List.assoc name (List.map (fun ((c : Glgen.command), o) -> (c.name, o)) sel.bound) in
      check_strings "bound, by name"
        [ "glBegin"; "glBufferData"; "glDebugMessageCallback"; "glDrawElements"; "glFenceSync"; "glGenBuffers";
          "glGetError"; "glGetPointerv"; "glGetShaderInfoLog"; "glGetString"; "glGetUniformLocation"; "glIsBuffer";
          "glNormal3f"; "glShaderSource"; "glTransformFeedbackVaryings"; "glUniformMatrix4fv"; "glViewport";
          "glWaitSync" ]
        (List.map (fun ((c : Glgen.command), _) -> c.name) sel.bound);
      check "glGenBuffers: 1.5" ((origin "glGenBuffers").version = Some (1, 5));
      check "glBegin: removed by core 3.2" ((origin "glBegin").core_removed = Some (3, 2));
      check "glFenceSync: 3.2 and GL_ARB_sync" ((origin "glFenceSync").version = Some (3, 2) && (origin "glFenceSync").providers = [ "GL_ARB_sync" ]);
      check "glDebugMessageCallback: the extension only" ((origin "glDebugMessageCallback").version = None);
      check_strings "enums" [ "GL_VIEWPORT"; "GL_TRUE"; "GL_2D"; "GL_TYPE"; "GL_TIMEOUT_IGNORED" ]
        (List.map (fun (n, _, _) -> n) sel.enums));

  test "the interface: one line per argument kind" (fun () ->
      let o = output () in
      List.iter (check_holds "the interface" o.mli)
        [ "  val normal3f : float -> float -> float -> unit\n  (** [glNormal3f], OpenGL 1.0. *)";
          "  val get_error : unit -> enum";
          "  val is_buffer : int -> bool";
          "  val gen_buffers : int -> uint32_bigarray -> unit\n  (** [glGenBuffers], OpenGL 1.5. *)";
          "  val uniform_matrix4fv : int -> int -> bool -> (float, Bigarray.float32_elt) bigarray -> unit";
          "  val buffer_data : enum -> int -> ('a, 'b) bigarray option -> enum -> unit";
          "  val draw_elements : enum -> int -> enum -> [ `Offset of int | `Data of ('a, 'b) bigarray ] -> unit";
          "  val get_uniform_location : int -> string -> int";
          "  val shader_source : int -> string -> unit";
          "  val transform_feedback_varyings : int -> string list -> enum -> unit";
          "  val get_shader_info_log : int -> int -> (int32, Bigarray.int32_elt) bigarray option -> (char, Bigarray.int8_unsigned_elt) bigarray -> unit";
          "  val debug_message_callback : debug_proc -> unit\n  (** [glDebugMessageCallback], GL_KHR_debug. *)";
          "  val fence_sync : enum -> bitfield -> sync\n  (** [glFenceSync], OpenGL 3.2; also GL_ARB_sync. *)";
          "  val wait_sync : sync -> bitfield -> uint64 -> unit";
          "  val get_string : enum -> string option";
          "  val begin_ : enum -> unit\n  (** [glBegin], OpenGL 1.0, compatibility profile (core 3.2 removes it). *)";
          "  val viewport_enum : enum"; "  val true_ : enum"; "  val _2d : enum"; "  val timeout_ignored : int64" ];
      check "glGetPointerv is left out" (not (holds o.mli "  val get_pointerv : enum -> unit"));
      check_strings "left out" [ "glGetPointerv" ] (List.map fst o.unbound));

  test "the implementation: noalloc scalars with their wrappers, ordinary externals, enum values" (fun () ->
      let o = output () in
      List.iter (check_holds "the implementation" o.ml)
        [ "  external kanv_normal3f : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit = \"kanv_gl_Normal3f_byte\" \"kanv_gl_Normal3f\" [@@noalloc]\n\
           \  let[@inline] normal3f a0 a1 a2 =\n    kanv_normal3f a0 a1 a2;\n    if !call_status <> 0 then failed \"glNormal3f\"";
          "  external kanv_wait_sync : (nativeint[@unboxed]) -> (int[@untagged]) -> (int64[@unboxed]) -> unit = \"kanv_gl_WaitSync_byte\" \"kanv_gl_WaitSync\" [@@noalloc]";
          "  external get_error : unit -> enum = \"kanv_gl_GetError_byte\" \"kanv_gl_GetError\"";
          "  external gen_buffers : int -> uint32_bigarray -> unit = \"kanv_gl_GenBuffers\"";
          "  external draw_elements : enum -> int -> enum -> [ `Offset of int | `Data of ('a, 'b) bigarray ] -> unit = \"kanv_gl_DrawElements\"";
          "  let viewport_enum = 0x0BA2"; "  let timeout_ignored = 0xFFFFFFFFFFFFFFFFL" ]);

  test "the stubs: scalar calls as tail calls through the table, checks before the call, the string list freed" (fun () ->
      let o = output () in
      List.iter (check_holds "the stubs" o.c)
        [ "KANV_GL_COLD static void kanv_gl_Normal3f_checked(double a0, double a1, double a2)\n{\n\
           \    if (kanv_gl_admit(11)) ((kanv_gl_Normal3f_fn)kanv_gl_fns[11])((GLfloat)a0, (GLfloat)a1, (GLfloat)a2);\n}\n\
           KANV_GL_HOT void kanv_gl_Normal3f(double a0, double a1, double a2)\n{\n\
           \    if (KANV_GL_UNLIKELY(!KANV_GL_TRUSTED_LINKED(11))) {\n        kanv_gl_Normal3f_checked(a0, a1, a2);\n        return;\n    }\n\
           \    ((kanv_gl_Normal3f_fn)kanv_gl_fns[11])((GLfloat)a0, (GLfloat)a1, (GLfloat)a2);\n}\n\
           value kanv_gl_Normal3f_byte(value a0, value a1, value a2)\n{\n\
           \    kanv_gl_Normal3f(Double_val(a0), Double_val(a1), Double_val(a2));\n    return Val_unit;\n}";
          "KANV_GL_HOT void kanv_gl_WaitSync(intnat a0, intnat a1, int64_t a2)\n{\n    if (KANV_GL_UNLIKELY(!KANV_GL_TRUSTED(16))) {";
          "typedef void (APIENTRY* kanv_gl_Normal3f_fn)(GLfloat, GLfloat, GLfloat);";
          "value kanv_gl_GenBuffers(value v0, value v1)\n{\n    kanv_gl_need(5);\n    GLsizei c0 = (GLsizei)Long_val(v0);\n\
           \    GLuint* c1 = (GLuint*)kanv_gl_array_data(v1, 0);\n\
           \    kanv_gl_check_elements(\"Kanv_gl.Gl.gen_buffers\", v1, (intnat)c0, \"buffers\", 0);\n\
           \    ((kanv_gl_GenBuffers_fn)kanv_gl_fns[5])(c0, c1);\n    kanv_gl_after_call();\n    return Val_unit;\n}";
          "    kanv_gl_check_elements(\"Kanv_gl.Gl.uniform_matrix4fv\", v3, (intnat)c1 * 16, \"value\", 0);";
          "    kanv_gl_check_bytes(\"Kanv_gl.Gl.buffer_data\", v2, (intnat)c1, \"data\", 1);";
          "    const void* c3 = kanv_gl_offset_or_data(\"Kanv_gl.Gl.draw_elements\", v3, GL_ELEMENT_ARRAY_BUFFER_BINDING);";
          "    const GLchar* c1 = kanv_gl_name(\"Kanv_gl.Gl.get_uniform_location\", v1, 0);";
          "    const GLchar*const* c2 = kanv_gl_string_array(\"Kanv_gl.Gl.transform_feedback_varyings\", v1, &c1);\n\
           \    ((kanv_gl_TransformFeedbackVaryings_fn)kanv_gl_fns[13])(c0, c1, c2, c3);\n\
           \    kanv_gl_free_string_array(c2);";
          "    GLDEBUGPROC c0 = kanv_gl_debug_callback(v0);\n    const void* c1 = NULL;";
          "    {\"glBegin\", 0x100, 0x302, 1, NULL},"; "    {\"glFenceSync\", 0x302, 0, 0, \"GL_ARB_sync\"},";
          "typedef GLsync (APIENTRY* kanv_gl_FenceSync_fn)(GLenum, GLbitfield);" ]);

  test "the real registry: every command and enum of 1.0 to 4.6 and the debug extensions" (fun () ->
      let sel = Glgen.select ~extensions:Glgen.default_extensions (Glgen.read_registry (read_file "/usr/share/khronos-api/gl.xml")) in
      let o = Glgen.generate sel in
      check_int "commands" 1048 (List.length o.bindings);
      check "enums" (List.length sel.enums > 1800);
      check "debug output, ARB" (List.exists (fun (b : Glgen.binding) -> b.command.name = "glDebugMessageCallbackARB") o.bindings);
      check "glDispatchCompute, 4.3" (List.exists (fun ((c : Glgen.command), (g : Glgen.origin)) -> c.name = "glDispatchCompute" && g.version = Some (4, 3)) sel.bound));

  test "malformed XML is an error that says where" (fun () ->
      check_raises "unclosed" ~expected:(function Xmlite.Error m when contains ~part:"closes" m -> Some m | _ -> None)
        (fun () -> Xmlite.parse "<a><b></a>"));

  Testing.finish ()
