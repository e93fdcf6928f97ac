(* test_gl.ml -- Kanv_gl.Gl in a widget's context: every argument kind
   checked by reading state back through GL, the calls that must raise
   (and make no GL call), the loader's answers for every command of the
   registry, and a loop that allocates while passing bigarrays, strings
   and a debug closure that compacts the heap. *)

open Testing
open Kanv_gl

external proc_address_found : string -> bool = "kanv_test_proc_address_found"
external release_context : unit -> unit = "kanv_test_release_context"

let floats n = Bigarray.(Array1.create float32 c_layout n)
let doubles n = Bigarray.(Array1.create float64 c_layout n)
let int32s n = Bigarray.(Array1.create int32 c_layout n)
let bytes n = Bigarray.(Array1.create int8_unsigned c_layout n)
let chars n = Bigarray.(Array1.create char c_layout n)
let get_int pname = let a = int32s 4 in Gl.get_integerv pname a; Int32.to_int a.{0}
let gen f = let a = int32s 1 in f 1 a; Int32.to_int a.{0}
let close_to a b = Float.abs (a -. b) < 1e-3
let check_no_error what = check_int (what ^ ": glGetError") Gl.no_error (Gl.get_error ())

let unavailable name = function Unavailable n when n = name -> Some n | _ -> None
let no_context name = function No_context n when n = name -> Some n | _ -> None
let any_invalid_argument = function Invalid_argument m -> Some m | _ -> None

let gl_version () =
  match Gl.get_string Gl.version with
  | Some v -> Scanf.sscanf v "%d.%d" (fun a b -> (a, b))
  | None -> fail "no GL_VERSION"

let vertex_source =
  "#version 330 core\nin vec4 position;\nout float depth;\nuniform vec4 offset;\nuniform float scale;\n\
   void main () { depth = position.z; gl_Position = position * scale + offset; }"

let fragment_source = "#version 330 core\nout vec4 colour;\nvoid main () { colour = vec4 (1.0); }"

let compile kind source =
  let s = Gl.create_shader kind in
  Gl.shader_source s source;
  Gl.compile_shader s;
  let status = int32s 1 in
  Gl.get_shaderiv s Gl.compile_status status;
  check "the shader compiles" (Int32.to_int status.{0} = Gl.true_);
  s

let make_program ?(varyings = []) () =
  let p = Gl.create_program () in
  Gl.attach_shader p (compile Gl.vertex_shader vertex_source);
  Gl.attach_shader p (compile Gl.fragment_shader fragment_source);
  if varyings <> [] then Gl.transform_feedback_varyings p varyings Gl.interleaved_attribs;
  Gl.link_program p;
  let status = int32s 1 in
  Gl.get_programiv p Gl.link_status status;
  check "the program links" (Int32.to_int status.{0} = Gl.true_);
  p

(* Before any widget: no context is current. *)
let before_any_context () =
  test "no context: a scalar call raises No_context" (fun () ->
      check_raises "clear" ~expected:(no_context "glClear") (fun () -> Gl.clear Gl.color_buffer_bit));
  test "no context: a call of a later version raises No_context" (fun () ->
      check_raises "gen_buffers" ~expected:(no_context "glGenBuffers") (fun () -> Gl.gen_buffers 1 (int32s 1)));
  test "no context: a query raises No_context" (fun () ->
      check_raises "get_error" ~expected:(no_context "glGetError") (fun () -> Gl.get_error ()));
  test "no context: is_available is false" (fun () ->
      check_bool "glClear" false (is_available "glClear");
      check_bool "glGenBuffers" false (is_available "glGenBuffers"))

(* Each argument kind, set through GL and read back through GL. *)
let argument_kinds () =
  let kinds =
    [ ( "float scalars and float32 output",
        fun () ->
          Gl.clear_color 0.25 0.5 0.75 1.0;
          let v = floats 4 in
          Gl.get_floatv Gl.color_clear_value v;
          check "the clear colour" (close_to v.{0} 0.25 && close_to v.{1} 0.5 && close_to v.{2} 0.75) );
      ( "double scalar and float64 output",
        fun () ->
          Gl.clear_depth 0.375;
          let v = doubles 1 in
          Gl.get_doublev Gl.depth_clear_value v;
          check "the clear depth" (close_to v.{0} 0.375) );
      ( "enum scalar and int32 output",
        fun () ->
          Gl.depth_func Gl.greater;
          check_int "depth func" Gl.greater (get_int Gl.depth_func_enum);
          Gl.depth_func Gl.less );
      ( "bit mask",
        fun () ->
          Gl.clear_color 0.0 1.0 0.0 1.0;
          Gl.clear (Gl.color_buffer_bit lor Gl.depth_buffer_bit);
          check_rgb "a cleared pixel" (0, 255, 0) (pixel 3 3) );
      ( "bool scalars and uint8 output",
        fun () ->
          Gl.color_mask false true false true;
          let v = bytes 4 in
          Gl.get_booleanv Gl.color_writemask v;
          Gl.color_mask true true true true;
          check_eq (fun l -> String.concat "," (List.map string_of_int l)) "write mask" [ 0; 1; 0; 1 ]
            [ v.{0}; v.{1}; v.{2}; v.{3} ] );
      ( "uint8 scalars",
        fun () ->
          Gl.color4ub 255 51 0 255;
          let v = floats 4 in
          Gl.get_floatv Gl.current_color v;
          check "the current colour" (close_to v.{0} 1.0 && close_to v.{1} 0.2 && close_to v.{2} 0.0) );
      ( "int16 input array",
        fun () ->
          let v = Bigarray.(Array1.of_array int16_signed c_layout [| 3; -4; 5; 6 |]) in
          Gl.vertex_attrib4sv 3 v;
          let back = floats 4 in
          Gl.get_vertex_attribfv 3 Gl.current_vertex_attrib back;
          check "the attribute" (close_to back.{0} 3. && close_to back.{1} (-4.) && close_to back.{3} 6.) );
      ( "float32 input array",
        fun () ->
          let t = gen Gl.gen_textures in
          Gl.bind_texture Gl.texture_2d t;
          Gl.tex_parameterfv Gl.texture_2d Gl.texture_border_color (Bigarray.(Array1.of_array float32 c_layout [| 0.5; 0.25; 1.0; 0.0 |]));
          let back = floats 4 in
          Gl.get_tex_parameterfv Gl.texture_2d Gl.texture_border_color back;
          Gl.delete_textures 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int t |]));
          check "the border colour" (close_to back.{0} 0.5 && close_to back.{1} 0.25 && close_to back.{2} 1.0) );
      ( "uint32 arrays in and out, is_ queries",
        fun () ->
          let names = int32s 3 in
          Gl.gen_buffers 3 names;
          let b = Int32.to_int names.{1} in
          Gl.bind_buffer Gl.array_buffer b;
          Gl.bind_buffer Gl.array_buffer 0;
          check "a made buffer is a buffer" (Gl.is_buffer b);
          Gl.delete_buffers 3 names;
          check "a deleted buffer is none" (not (Gl.is_buffer b)) );
      ( "enum array input",
        fun () ->
          let fbo = gen Gl.gen_framebuffers in
          Gl.bind_framebuffer Gl.framebuffer fbo;
          Gl.draw_buffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int Gl.color_attachment0 |]));
          let d = get_int Gl.draw_buffer0 in
          Gl.bind_framebuffer Gl.framebuffer 0;
          Gl.delete_framebuffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int fbo |]));
          check_int "draw buffer 0" Gl.color_attachment0 d );
      ( "void data in and out, int64 output",
        fun () ->
          let b = gen Gl.gen_buffers in
          Gl.bind_buffer Gl.array_buffer b;
          let data = Bigarray.(Array1.of_array int32 c_layout [| 7l; 8l; 9l; 10l |]) in
          Gl.buffer_data Gl.array_buffer 16 (Some data) Gl.static_draw;
          let size = Bigarray.(Array1.create int64 c_layout 1) in
          Gl.get_buffer_parameteri64v Gl.array_buffer Gl.buffer_size size;
          let back = int32s 2 in
          Gl.get_buffer_sub_data Gl.array_buffer 8 8 back;
          Gl.bind_buffer Gl.array_buffer 0;
          Gl.delete_buffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int b |]));
          check_eq Int64.to_string "buffer size" 16L size.{0};
          check_eq Int32.to_string "read back" 9l back.{0} );
      ( "optional data: None",
        fun () ->
          let b = gen Gl.gen_buffers in
          Gl.bind_buffer Gl.array_buffer b;
          Gl.buffer_data Gl.array_buffer 64 None Gl.dynamic_draw;
          let size = int32s 1 in
          Gl.get_buffer_parameteriv Gl.array_buffer Gl.buffer_size size;
          Gl.bind_buffer Gl.array_buffer 0;
          Gl.delete_buffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int b |]));
          check_eq Int32.to_string "buffer size" 64l size.{0} );
      ( "`Data and `Offset pixels",
        fun () ->
          let t = gen Gl.gen_textures in
          Gl.bind_texture Gl.texture_2d t;
          Gl.pixel_storei Gl.unpack_alignment 1;
          Gl.pixel_storei Gl.pack_alignment 1;
          let image = Bigarray.(Array1.of_array int8_unsigned c_layout [| 10; 20; 30; 40; 50; 60; 70; 80; 90; 100; 110; 120 |]) in
          Gl.tex_image2d Gl.texture_2d 0 Gl.rgb 2 2 0 Gl.rgb Gl.unsigned_byte (`Data image);
          (* The second row again, through a pixel unpack buffer at offset 6. *)
          let pbo = gen Gl.gen_buffers in
          Gl.bind_buffer Gl.pixel_unpack_buffer pbo;
          Gl.buffer_data Gl.pixel_unpack_buffer 12 (Some image) Gl.static_draw;
          Gl.tex_sub_image2d Gl.texture_2d 0 0 0 2 1 Gl.rgb Gl.unsigned_byte (`Offset 6);
          Gl.bind_buffer Gl.pixel_unpack_buffer 0;
          let back = bytes 12 in
          Gl.get_tex_image Gl.texture_2d 0 Gl.rgb Gl.unsigned_byte (`Data back);
          Gl.delete_textures 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int t |]));
          Gl.delete_buffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int pbo |]));
          check_eq (fun l -> String.concat "," (List.map string_of_int l)) "the texels" [ 70; 80; 90; 100; 110; 120; 70; 80; 90; 100; 110; 120 ]
            (List.init 12 (fun i -> back.{i})) );
      ( "strings out: get_string, get_stringi",
        fun () ->
          check "GL_VERSION" (match Gl.get_string Gl.version with Some v -> String.length v > 2 | None -> false);
          check "the first extension" (match Gl.get_stringi Gl.extensions 0 with Some e -> starts_with ~prefix:"GL_" e | None -> false) );
      ( "one shader source in and out",
        fun () ->
          let s = Gl.create_shader Gl.fragment_shader in
          Gl.shader_source s fragment_source;
          let out = chars 512 and length = int32s 1 in
          Gl.get_shader_source s 512 (Some length) out;
          Gl.delete_shader s;
          check_string "the source" fragment_source (Gl.string_of_bigarray out);
          check_int "its length" (String.length fragment_source) (Int32.to_int length.{0}) );
      ( "name strings: uniform locations",
        fun () ->
          let p = make_program () in
          Gl.use_program p;
          let offset = Gl.get_uniform_location p "offset" and scale = Gl.get_uniform_location p "scale" in
          check "the uniforms exist" (offset >= 0 && scale >= 0);
          check_int "no such uniform" (-1) (Gl.get_uniform_location p "nothing");
          Gl.uniform4f offset 1. 2. 3. 4.;
          Gl.uniform1fv scale 1 (Bigarray.(Array1.of_array float32 c_layout [| 0.5 |]));
          let back = floats 4 in
          Gl.get_uniformfv p offset back;
          check "offset" (close_to back.{0} 1. && close_to back.{3} 4.);
          Gl.get_uniformfv p scale back;
          check "scale" (close_to back.{0} 0.5);
          Gl.use_program 0;
          Gl.delete_program p );
      ( "string lists: transform feedback varyings, uniform indices",
        fun () ->
          let p = make_program ~varyings:[ "depth"; "gl_Position" ] () in
          let name = chars 64 and length = int32s 1 and size = int32s 1 and ty = int32s 1 in
          Gl.get_transform_feedback_varying p 0 64 (Some length) size ty name;
          check_string "varying 0" "depth" (Gl.string_of_bigarray name);
          check_int "its type" Gl.float (Int32.to_int ty.{0});
          Gl.get_transform_feedback_varying p 1 64 None size ty name;
          check_string "varying 1" "gl_Position" (Gl.string_of_bigarray name);
          let indices = int32s 2 in
          Gl.get_uniform_indices p [ "scale"; "nothing" ] indices;
          check "a uniform's index" (indices.{0} <> -1l);
          check_eq Int32.to_string "no uniform's index" (-1l) indices.{1};
          Gl.delete_program p );
      ( "optional strings: object labels",
        fun () ->
          let b = gen Gl.gen_buffers in
          Gl.bind_buffer Gl.array_buffer b;
          Gl.object_label Gl.buffer b (-1) (Some "vertices");
          let out = chars 32 and length = int32s 1 in
          Gl.get_object_label Gl.buffer b 32 (Some length) out;
          check_string "the label" "vertices" (Gl.string_of_bigarray out);
          Gl.object_label Gl.buffer b 0 None;
          Gl.get_object_label Gl.buffer b 32 (Some length) out;
          check_int "no label" 0 (Int32.to_int length.{0});
          Gl.bind_buffer Gl.array_buffer 0;
          Gl.delete_buffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int b |])) );
      ( "sync objects and uint64 timeouts",
        fun () ->
          let s = Gl.fence_sync Gl.sync_gpu_commands_complete 0 in
          check "a fence is a sync" (Gl.is_sync s);
          Gl.finish ();
          let r = Gl.client_wait_sync s Gl.sync_flush_commands_bit 1_000_000_000L in
          check "the fence is signalled" (r = Gl.already_signaled || r = Gl.condition_satisfied);
          let v = int32s 1 in
          Gl.get_synciv s Gl.sync_status 1 None v;
          check_int "its status" Gl.signaled (Int32.to_int v.{0});
          Gl.delete_sync s;
          check "a deleted fence is none" (not (Gl.is_sync s)) );
      ( "mapped buffers",
        fun () ->
          let b = gen Gl.gen_buffers in
          Gl.bind_buffer Gl.array_buffer b;
          Gl.buffer_data Gl.array_buffer 32 None Gl.dynamic_draw;
          let m = Gl.map_buffer_range Gl.array_buffer 8 16 Gl.map_write_bit Bigarray.int32 in
          check_int "mapped elements" 4 (Bigarray.Array1.dim m);
          for i = 0 to 3 do m.{i} <- Int32.of_int (100 + i) done;
          check "unmapped" (Gl.unmap_buffer Gl.array_buffer);
          let back = int32s 8 in
          Gl.get_buffer_sub_data Gl.array_buffer 0 32 back;
          let whole = Gl.map_buffer Gl.array_buffer 8 Gl.read_only Bigarray.int32 in
          let third = whole.{3} in
          ignore (Gl.unmap_buffer Gl.array_buffer);
          Gl.bind_buffer Gl.array_buffer 0;
          Gl.delete_buffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int b |]));
          check_eq Int32.to_string "element 2" 100l back.{2};
          check_eq Int32.to_string "element 5" 103l back.{5};
          check_eq Int32.to_string "element 3 through map_buffer" 101l third );
      ( "the debug closure",
        fun () ->
          let got = ref [] in
          Gl.enable Gl.debug_output;
          Gl.enable Gl.debug_output_synchronous;
          Gl.debug_message_callback (fun source ty id severity message -> got := (source, ty, id, severity, message) :: !got);
          Gl.debug_message_insert Gl.debug_source_application Gl.debug_type_marker 42 Gl.debug_severity_notification (-1) "marker";
          (match !got with
          | [ (source, ty, id, severity, message) ] ->
              check "source, type, severity" (source = Gl.debug_source_application && ty = Gl.debug_type_marker && severity = Gl.debug_severity_notification);
              check_int "id" 42 id;
              check_string "message" "marker" message
          | l -> fail (Printf.sprintf "%d messages" (List.length l)));
          (* An error of a scalar call reaches the closure once the call returned. *)
          got := [];
          Gl.enable 0x7fff;
          check "the error's message" (List.exists (fun (_, ty, _, _, _) -> ty = Gl.debug_type_error) !got);
          ignore (Gl.get_error ());
          Gl.debug_message_callback (fun _ _ _ _ _ -> ());
          Gl.disable Gl.debug_output ) ]
  in
  List.iter (fun (name, f) -> test ("kind: " ^ name) (fun () -> f (); check_no_error name)) kinds

(* Calls that must raise, and leave GL as it was: no call was made. *)
let bad_calls () =
  let program = make_program () in
  let cases =
    [ ("a bigarray shorter than its count", any_invalid_argument, fun () -> Gl.gen_buffers 4 (int32s 2));
      ("a size past the data", any_invalid_argument, fun () -> Gl.buffer_data Gl.array_buffer 64 (Some (bytes 16)) Gl.static_draw);
      ("a matrix count past the floats", any_invalid_argument,
        fun () -> Gl.uniform_matrix4fv 0 2 false (floats 16));
      ("a negative count", any_invalid_argument, fun () -> Gl.gen_buffers (-1) (int32s 2));
      ("a negative size", any_invalid_argument, fun () -> Gl.buffer_data Gl.array_buffer (-1) None Gl.static_draw);
      ("a length past the string", any_invalid_argument,
        fun () -> Gl.debug_message_insert Gl.debug_source_application Gl.debug_type_marker 1 Gl.debug_severity_low 10 "short");
      ("a NUL in a name", any_invalid_argument, fun () -> ignore (Gl.get_uniform_location program "sca\000le"));
      ("a NUL in a string list", any_invalid_argument, fun () -> Gl.get_uniform_indices program [ "scale"; "a\000" ] (int32s 2));
      ("an element offset with no element buffer", any_invalid_argument,
        fun () -> Gl.draw_elements Gl.triangles 3 Gl.unsigned_byte (`Offset 0));
      ("an attribute offset with no array buffer", any_invalid_argument,
        fun () -> Gl.vertex_attrib_pointer 0 2 Gl.float false 0 (`Offset 0));
      ("pixels at an offset with no unpack buffer", any_invalid_argument,
        fun () -> Gl.tex_image2d Gl.texture_2d 0 Gl.rgb 1 1 0 Gl.rgb Gl.unsigned_byte (`Offset 0));
      ("a negative offset", any_invalid_argument,
        fun () ->
          let b = gen Gl.gen_buffers in
          Gl.bind_buffer Gl.element_array_buffer b;
          Fun.protect ~finally:(fun () -> Gl.bind_buffer Gl.element_array_buffer 0)
            (fun () -> Gl.draw_elements Gl.triangles 3 Gl.unsigned_byte (`Offset (-4))));
      ("client data while an element buffer is bound", any_invalid_argument,
        fun () ->
          let b = gen Gl.gen_buffers in
          Gl.bind_buffer Gl.element_array_buffer b;
          Fun.protect ~finally:(fun () -> Gl.bind_buffer Gl.element_array_buffer 0)
            (fun () -> Gl.draw_elements Gl.triangles 3 Gl.unsigned_byte (`Data (bytes 3))));
      ("mapping more than the buffer", any_invalid_argument,
        fun () ->
          let b = gen Gl.gen_buffers in
          Gl.bind_buffer Gl.array_buffer b;
          Gl.buffer_data Gl.array_buffer 16 None Gl.static_draw;
          Fun.protect ~finally:(fun () -> Gl.bind_buffer Gl.array_buffer 0)
            (fun () -> ignore (Gl.map_buffer Gl.array_buffer 5 Gl.read_only Bigarray.int32))) ]
  in
  List.iter
    (fun (name, expected, f) ->
      test ("bad call: " ^ name) (fun () ->
          ignore (Gl.get_error ());
          check_raises name ~expected f;
          check_no_error name))
    cases;
  test "bad call: a function the context lacks raises Unavailable" (fun () ->
      if gl_version () >= (4, 6) then fail "this test needs a context older than 4.6";
      (* OpenGL 4.6 functions that only suffixed extension functions bring
         before 4.6. *)
      check_bool "is_available glMultiDrawArraysIndirectCount" false (is_available "glMultiDrawArraysIndirectCount");
      check_bool "is_available glSpecializeShader" false (is_available "glSpecializeShader");
      check_raises "multi_draw_arrays_indirect_count" ~expected:(unavailable "glMultiDrawArraysIndirectCount")
        (fun () -> Gl.multi_draw_arrays_indirect_count Gl.triangles (`Offset 0) 0 1 0);
      check_raises "specialize_shader" ~expected:(unavailable "glSpecializeShader") (fun () ->
          Gl.specialize_shader 0 "main" 0 (int32s 0) (int32s 0));
      check_no_error "after them");
  test "bad call: a scalar call the context lacks raises Unavailable, one it has is made" (fun () ->
      (* glPolygonOffsetClamp: OpenGL 4.6, or GL_ARB_polygon_offset_clamp;
         the only scalar command of 4.6.  Either answer of is_available is
         checked against what the call does. *)
      if is_available "glPolygonOffsetClamp" then begin
        Gl.polygon_offset_clamp 1.0 2.0 0.5;
        let v = floats 1 in
        Gl.get_floatv Gl.polygon_offset_clamp_enum v;
        check "the clamp was set" (close_to v.{0} 0.5)
      end
      else
        check_raises "polygon_offset_clamp" ~expected:(unavailable "glPolygonOffsetClamp") (fun () ->
            Gl.polygon_offset_clamp 1.0 2.0 0.5);
      check_no_error "after it")

(* A program that releases the context itself, without telling Kanv_gl:
   the scalar calls, linked or looked up, still raise and make no call. *)
let released_behind_the_back view =
  test "a context released behind Kanv_gl's back: every kind of call raises No_context" (fun () ->
      Gl.blend_color 0.25 0.5 0.75 1.0;
      Gl.clear_color 0.125 0.25 0.5 1.0;
      Gl.line_width 1.0;
      release_context ();
      check_raises "clear_color (linked)" ~expected:(no_context "glClearColor") (fun () -> Gl.clear_color 1.0 1.0 1.0 1.0);
      check_raises "blend_color (looked up)" ~expected:(no_context "glBlendColor") (fun () -> Gl.blend_color 1.0 1.0 1.0 1.0);
      check_raises "line_width, again" ~expected:(no_context "glLineWidth") (fun () -> Gl.line_width 3.0);
      check_raises "get_error (a scalar result)" ~expected:(no_context "glGetError") (fun () -> Gl.get_error ());
      check_raises "gen_buffers (a pointer)" ~expected:(no_context "glGenBuffers") (fun () -> Gl.gen_buffers 1 (int32s 1));
      check_bool "is_available glClear" false (is_available "glClear");
      Kanv.make_current view;
      let v = floats 4 in
      Gl.get_floatv Gl.blend_color_enum v;
      check "the blend colour is the one set before" (close_to v.{0} 0.25 && close_to v.{1} 0.5 && close_to v.{2} 0.75);
      Gl.get_floatv Gl.color_clear_value v;
      check "the clear colour is the one set before" (close_to v.{0} 0.125 && close_to v.{1} 0.25 && close_to v.{2} 0.5);
      Gl.get_floatv Gl.line_width_enum v;
      check "the line width is the one set before" (close_to v.{0} 1.0);
      Gl.blend_color 0.5 0.5 0.5 0.5;
      Gl.get_floatv Gl.blend_color_enum v;
      check "calls are made again" (close_to v.{0} 0.5);
      check_no_error "after it")

(* Availability belongs to the context: glWindowPos2f (1.4, a scalar
   command that is looked up) is missing from a core-profile context and
   there again in the compatibility one. *)
let per_context top view =
  test "a scalar command a core-profile context lacks raises Unavailable there, not in the other" (fun () ->
      let core = Kanv.create ~width:16 ~height:16 ~glversion:(3, 3) ~profile:`Core top in
      Tk.pack [ Kanv.widget core ];
      mapped (Widget.name (Kanv.widget core));
      Fun.protect
        ~finally:(fun () -> Kanv.destroy core; Kanv.make_current view)
        (fun () ->
          Kanv.make_current core;
          check_bool "is_available glWindowPos2f, core" false (is_available "glWindowPos2f");
          check_raises "window_pos2f, core" ~expected:(unavailable "glWindowPos2f") (fun () -> Gl.window_pos2f 1.0 2.0);
          check_raises "window_pos2f, core, again" ~expected:(unavailable "glWindowPos2f") (fun () -> Gl.window_pos2f 1.0 2.0);
          Gl.blend_color 0.5 0.25 0.125 1.0;
          let v = floats 4 in
          Gl.get_floatv Gl.blend_color_enum v;
          check "a command the core context has is made" (close_to v.{1} 0.25);
          check_no_error "core";
          Kanv.make_current view;
          check_bool "is_available glWindowPos2f, compatibility" true (is_available "glWindowPos2f");
          Gl.window_pos2f 3.0 5.0;
          Gl.get_floatv Gl.current_raster_position v;
          check "the raster position was set" (close_to v.{0} 3.0 && close_to v.{1} 5.0);
          check_no_error "compatibility"))

(* The loader against the registry: every command of the registry is
   bound, and available exactly when GLX has it and GL_VERSION or an
   extension of the context brings it. *)
let loader_walk () =
  test "is_available agrees with glXGetProcAddress and GL_VERSION for every command" (fun () ->
      let xml = read_file "/usr/share/khronos-api/gl.xml" in
      let sel = Glgen.select ~extensions:Glgen.default_extensions (Glgen.read_registry xml) in
      let version = gl_version () in
      let count = get_int Gl.num_extensions in
      let extensions = Hashtbl.create 512 in
      for i = 0 to count - 1 do
        match Gl.get_stringi Gl.extensions i with Some e -> Hashtbl.replace extensions e () | None -> ()
      done;
      let core = get_int Gl.context_profile_mask land Gl.context_core_profile_bit <> 0 in
      let wrong = ref [] and available = ref 0 in
      let bound = List.filter (fun ((c : Glgen.command), _) -> Glgen.unbound_reason c = None) sel.bound in
      List.iter
        (fun ((c : Glgen.command), (o : Glgen.origin)) ->
          let brought =
            (match o.version with Some v -> v <= version | None -> false)
            || List.exists (Hashtbl.mem extensions) o.providers
          in
          let removed = core && match o.core_removed with Some v -> v <= version | None -> false in
          let expected = brought && (not removed) && proc_address_found c.name in
          let answer = is_available c.name in
          if answer then incr available;
          if answer <> expected then wrong := c.name :: !wrong)
        bound;
      check_int "commands bound" 1048 (List.length bound);
      check (Printf.sprintf "wrong answers: %s" (String.concat " " (List.rev !wrong))) (!wrong = []);
      check "most are available in a 4.5 context" (!available > 950);
      check_bool "an unknown name" false (is_available "glNoSuchThing");
      check_bool "a name with a NUL" false (is_available "glClear\000x"))

(* Allocation all along, bigarrays and strings passed, and a debug closure
   that compacts the heap while stubs are between their checks and their
   return. *)
let gc_loop () =
  test "a loop that allocates and compacts in the debug closure" (fun () ->
      let messages = ref 0 in
      Gl.enable Gl.debug_output;
      Gl.enable Gl.debug_output_synchronous;
      Gl.debug_message_callback (fun _ _ _ _ message ->
          incr messages;
          if String.length message > 0 && !messages mod 50 = 0 then Gc.compact ());
      let b = gen Gl.gen_buffers in
      Gl.bind_buffer Gl.array_buffer b;
      Gl.buffer_data Gl.array_buffer 4096 None Gl.dynamic_draw;
      let sum = ref 0 in
      for i = 1 to 2000 do
        let data = Bigarray.(Array1.init int32 c_layout 16 (fun j -> Int32.of_int (i + j))) in
        Gl.buffer_sub_data Gl.array_buffer (i mod 64 * 64) 64 (Some data);
        let back = int32s 16 in
        Gl.get_buffer_sub_data Gl.array_buffer (i mod 64 * 64) 64 back;
        sum := !sum + Int32.to_int back.{15} - (i + 15);
        Gl.debug_message_insert Gl.debug_source_application Gl.debug_type_other i Gl.debug_severity_notification (-1)
          (String.make (i mod 100 + 1) 'x');
        ignore (Gl.get_uniform_location 0 (Printf.sprintf "u%d" i));
        ignore (Gl.get_error ())
      done;
      Gl.bind_buffer Gl.array_buffer 0;
      Gl.delete_buffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int b |]));
      Gl.debug_message_callback (fun _ _ _ _ _ -> ());
      Gl.disable Gl.debug_output;
      check_int "every read matched its write" 0 !sum;
      check "the closure saw every message" (!messages >= 2000))

let () =
  before_any_context ();
  let top = Tk.openTk () in
  Kanv.init ();
  let view = Kanv.create ~width:64 ~height:64 ~double:true ~depth:true top in
  Tk.pack [ Kanv.widget view ];
  mapped (Widget.name (Kanv.widget view));
  Kanv.make_current view;
  argument_kinds ();
  bad_calls ();
  loader_walk ();
  released_behind_the_back view;
  per_context top view;
  gc_loop ();
  Kanv.destroy view;
  (* Kanv_gl, opened above, has a finish of its own (glFinish). *)
  Testing.finish ()
