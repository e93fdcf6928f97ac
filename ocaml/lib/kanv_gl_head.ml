(* kanv_gl.ml -- a small OpenGL 1.x binding.  The variants become GL
   enumerants here; each external is one GL call (kanv_gl_stubs.c), called
   in native code with its numbers unboxed and without runtime bookkeeping. *)

(* The loader's side of Gl (generated below, stubs in kanv_gl_load.c and
   the generated kanv_gl_api_stubs.c). *)

exception Unavailable of string
exception No_context of string

let () =
  Callback.register_exception "Kanv_gl.Unavailable" (Unavailable "");
  Callback.register_exception "Kanv_gl.No_context" (No_context "")

external is_available : string -> bool = "kanv_gl_is_available"
external context_changed : unit -> unit = "kanv_gl_context_changed" [@@noalloc]
external contexts_renewed : unit -> unit = "kanv_gl_contexts_renewed" [@@noalloc]
external status_cell : unit -> int ref = "kanv_gl_status_cell"
external fail_call : string -> unit = "kanv_gl_failed"

(* Not 0 after a scalar call that was not made, or when the debug callback
   has messages waiting (see kanv_gl_load.h).  C owns the cell, outside the
   heap; each scalar wrapper reads it after its call, and that read is all
   the wrapper adds to the call when nothing failed. *)
let call_status = status_cell ()

(* Raises No_context or Unavailable for the call of [name] just refused,
   or hands over the waiting debug messages.  Kept out of line so that the
   wrappers stay small enough to inline. *)
let[@inline never] failed name = fail_call name

(* Client arrays GL reads after the call that set them, by command and
   attribute index. *)
let retained : (string * int, Obj.t) Hashtbl.t = Hashtbl.create 16

let keep command slot array = Hashtbl.replace retained (command, slot) array
let drop command slot = Hashtbl.remove retained (command, slot)

type cap =
  [ `blend | `color_material | `cull_face | `depth_test | `light0 | `light1
  | `lighting | `line_smooth | `normalize | `scissor_test ]

type buffer = [ `accum | `color | `depth | `stencil ]

type primitive =
  [ `line_loop | `line_strip | `lines | `points | `polygon | `quad_strip | `quads
  | `triangle_fan | `triangle_strip | `triangles ]

type light_param =
  [ `ambient of float * float * float * float
  | `diffuse of float * float * float * float
  | `position of float * float * float * float
  | `specular of float * float * float * float ]

let cap_enum : cap -> int = function
  | `blend -> 0x0BE2
  | `color_material -> 0x0B57
  | `cull_face -> 0x0B44
  | `depth_test -> 0x0B71
  | `light0 -> 0x4000
  | `light1 -> 0x4001
  | `lighting -> 0x0B50
  | `line_smooth -> 0x0B20
  | `normalize -> 0x0BA1
  | `scissor_test -> 0x0C11

let buffer_bit : buffer -> int = function
  | `accum -> 0x0200
  | `color -> 0x4000
  | `depth -> 0x0100
  | `stencil -> 0x0400

let primitive_enum : primitive -> int = function
  | `points -> 0
  | `lines -> 1
  | `line_loop -> 2
  | `line_strip -> 3
  | `triangles -> 4
  | `triangle_strip -> 5
  | `triangle_fan -> 6
  | `quads -> 7
  | `quad_strip -> 8
  | `polygon -> 9

external gl_enable : (int[@untagged]) -> unit = "kanv_gl_enable_byte" "kanv_gl_enable" [@@noalloc]
external gl_disable : (int[@untagged]) -> unit = "kanv_gl_disable_byte" "kanv_gl_disable" [@@noalloc]
external gl_is_enabled : int -> bool = "kanv_gl_is_enabled"
external gl_clear : (int[@untagged]) -> unit = "kanv_gl_clear_byte" "kanv_gl_clear" [@@noalloc]

external clear_color : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_clear_color_byte" "kanv_gl_clear_color" [@@noalloc]

external viewport : int -> int -> int -> int -> unit = "kanv_gl_viewport" [@@noalloc]
external get_viewport : unit -> int * int * int * int = "kanv_gl_get_viewport"
external gl_shade_model : (int[@untagged]) -> unit = "kanv_gl_shade_model_byte" "kanv_gl_shade_model" [@@noalloc]
external flush : unit -> unit = "kanv_gl_flush" [@@noalloc]
external finish : unit -> unit = "kanv_gl_finish" [@@noalloc]
external get_error : unit -> int = "kanv_gl_get_error" [@@noalloc]
external gl_get_string : int -> string = "kanv_gl_get_string"

external gl_matrix_mode : (int[@untagged]) -> unit = "kanv_gl_matrix_mode_byte" "kanv_gl_matrix_mode" [@@noalloc]
external load_identity : unit -> unit = "kanv_gl_load_identity" [@@noalloc]
external push_matrix : unit -> unit = "kanv_gl_push_matrix" [@@noalloc]
external pop_matrix : unit -> unit = "kanv_gl_pop_matrix" [@@noalloc]

external translate : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_translate_byte" "kanv_gl_translate" [@@noalloc]

external rotate : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_rotate_byte" "kanv_gl_rotate" [@@noalloc]

external scale : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_scale_byte" "kanv_gl_scale" [@@noalloc]

external frustum :
  (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) ->
  (float[@unboxed]) -> unit = "kanv_gl_frustum_byte" "kanv_gl_frustum" [@@noalloc]

external ortho :
  (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) ->
  (float[@unboxed]) -> unit = "kanv_gl_ortho_byte" "kanv_gl_ortho" [@@noalloc]

external gl_begin : (int[@untagged]) -> unit = "kanv_gl_begin_byte" "kanv_gl_begin" [@@noalloc]
external end_ : unit -> unit = "kanv_gl_end" [@@noalloc]

external vertex2 : (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_vertex2_byte" "kanv_gl_vertex2" [@@noalloc]

external vertex3 : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_vertex3_byte" "kanv_gl_vertex3" [@@noalloc]

external normal3 : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_normal3_byte" "kanv_gl_normal3" [@@noalloc]

external color3 : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_color3_byte" "kanv_gl_color3" [@@noalloc]

external color4 : (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_color4_byte" "kanv_gl_color4" [@@noalloc]

external raster_pos2 : (float[@unboxed]) -> (float[@unboxed]) -> unit
  = "kanv_gl_raster_pos2_byte" "kanv_gl_raster_pos2" [@@noalloc]

external gl_light4 : int -> int -> float -> float -> float -> float -> unit
  = "kanv_gl_light4_byte" "kanv_gl_light4" [@@noalloc]

external gen_lists : int -> int = "kanv_gl_gen_lists" [@@noalloc]
external gl_new_list : int -> int -> unit = "kanv_gl_new_list" [@@noalloc]
external end_list : unit -> unit = "kanv_gl_end_list" [@@noalloc]
external call_list : (int[@untagged]) -> unit = "kanv_gl_call_list_byte" "kanv_gl_call_list" [@@noalloc]
external delete_lists : int -> int -> unit = "kanv_gl_delete_lists" [@@noalloc]
external is_list : int -> bool = "kanv_gl_is_list" [@@noalloc]
external list_base : (int[@untagged]) -> unit = "kanv_gl_list_base_byte" "kanv_gl_list_base" [@@noalloc]
external call_lists : string -> unit = "kanv_gl_call_lists" [@@noalloc]
external gl_read_buffer : (int[@untagged]) -> unit = "kanv_gl_read_buffer_byte" "kanv_gl_read_buffer" [@@noalloc]

external gl_read_pixels : int -> int -> int -> int -> int -> Bytes.t -> unit
  = "kanv_gl_read_pixels_byte" "kanv_gl_read_pixels" [@@noalloc]

let enable c = gl_enable (cap_enum c)
let disable c = gl_disable (cap_enum c)
let is_enabled c = gl_is_enabled (cap_enum c)
let clear buffers = gl_clear (List.fold_left (fun bits b -> bits lor buffer_bit b) 0 buffers)
let shade_model m = gl_shade_model (match m with `flat -> 0x1D00 | `smooth -> 0x1D01)

let get_string name =
  gl_get_string
    (match name with `vendor -> 0x1F00 | `renderer -> 0x1F01 | `version -> 0x1F02 | `extensions -> 0x1F03)

let matrix_mode m = gl_matrix_mode (match m with `modelview -> 0x1700 | `projection -> 0x1701)
let begin_ p = gl_begin (primitive_enum p)

let light l param =
  let l = match l with `light0 -> 0x4000 | `light1 -> 0x4001 in
  match param with
  | `ambient (a, b, c, d) -> gl_light4 l 0x1200 a b c d
  | `diffuse (a, b, c, d) -> gl_light4 l 0x1201 a b c d
  | `specular (a, b, c, d) -> gl_light4 l 0x1202 a b c d
  | `position (a, b, c, d) -> gl_light4 l 0x1203 a b c d

let new_list n mode = gl_new_list n (match mode with `compile -> 0x1300 | `compile_and_execute -> 0x1301)
let read_buffer b = gl_read_buffer (match b with `front -> 0x0404 | `back -> 0x0405)

let read_pixels ~x ~y ~width ~height format =
  let enum, components = match format with `luminance -> (0x1909, 1) | `rgb -> (0x1907, 3) | `rgba -> (0x1908, 4) in
  if width < 0 || height < 0 then invalid_arg "Kanv_gl.read_pixels";
  let pixels = Bytes.make (width * height * components) '\000' in
  gl_read_pixels x y width height enum pixels;
  pixels
