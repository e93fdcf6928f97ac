(* kanv_gl.mli -- OpenGL for drawing in Kanv widgets: a small OpenGL 1.x
   binding with variant types (immediate mode, lights, matrices, display
   lists and pixel read-back), and [Gl], the whole OpenGL API (generated:
   the build appends it to this file).  Every call works on the context
   current at the call; Kanv makes a widget's context current before each
   of its callbacks. *)

(** {1 Loading}

    [Gl]'s functions of OpenGL 1.0 and 1.1 are linked directly; every later
    one is looked up at its first call in a context (with
    [glXGetProcAddressARB] on X11, [wglGetProcAddress] on Windows, whose
    pointers belong to the context they were got in) and costs nothing
    more after that. *)

exception Unavailable of string
(** [Unavailable "glDispatchCompute"]: the current context does not have
    the function (its version does not bring it, nor do its extensions,
    or its core profile removed it).  No call is made. *)

exception No_context of string
(** [No_context "glClear"]: a [Gl] function was called with no OpenGL
    context current.  No call is made. *)

val is_available : string -> bool
(** [is_available "glDispatchCompute"]: whether the current context has
    the function, by its GL name; [false] for a name [Gl] does not bind
    and when no context is current. *)

val context_changed : unit -> unit
(** Tells the loader that another context may be current.  Kanv calls it
    before each callback and in [Kanv.make_current]; a program that makes
    contexts current by other means calls it after. *)

val contexts_renewed : unit -> unit
(** Tells the loader that contexts may have been created or deleted (a new
    one may have the handle of a deleted one): the next call reads again
    what the current context has.  Kanv calls it when it creates, rebuilds
    or destroys a widget. *)

(** {1 The small binding} *)

(** {1 State} *)

type cap =
  [ `blend | `color_material | `cull_face | `depth_test | `light0 | `light1
  | `lighting | `line_smooth | `normalize | `scissor_test ]
(** Capabilities of [enable] and [disable]. *)

val enable : cap -> unit
(** [glEnable]. *)

val disable : cap -> unit
(** [glDisable]. *)

val is_enabled : cap -> bool
(** [glIsEnabled]. *)

val clear_color : float -> float -> float -> float -> unit
(** [clear_color r g b a] sets the colour [clear] fills with. *)

type buffer = [ `accum | `color | `depth | `stencil ]
(** Buffers [clear] can empty. *)

val clear : buffer list -> unit
(** [glClear] of the buffers listed. *)

val viewport : int -> int -> int -> int -> unit
(** [viewport x y width height]. *)

val get_viewport : unit -> int * int * int * int
(** The current viewport as [(x, y, width, height)]. *)

val shade_model : [ `flat | `smooth ] -> unit
(** [glShadeModel]. *)

val flush : unit -> unit
(** [glFlush]. *)

val finish : unit -> unit
(** [glFinish]: returns when every command has been carried out. *)

val get_error : unit -> int
(** [glGetError]: 0 when no error is recorded. *)

val get_string : [ `extensions | `renderer | `vendor | `version ] -> string
(** [glGetString]; [""] without a current context. *)

(** {1 Matrices} *)

val matrix_mode : [ `modelview | `projection ] -> unit
(** The matrix stack the next matrix calls change. *)

val load_identity : unit -> unit
(** [glLoadIdentity]. *)

val push_matrix : unit -> unit
(** [glPushMatrix]. *)

val pop_matrix : unit -> unit
(** [glPopMatrix]. *)

val translate : float -> float -> float -> unit
(** [translate x y z]. *)

val rotate : float -> float -> float -> float -> unit
(** [rotate angle x y z], the angle in degrees. *)

val scale : float -> float -> float -> unit
(** [scale x y z]. *)

val frustum : float -> float -> float -> float -> float -> float -> unit
(** [frustum left right bottom top near far]: a perspective projection. *)

val ortho : float -> float -> float -> float -> float -> float -> unit
(** [ortho left right bottom top near far]: a parallel projection. *)

(** {1 Immediate mode} *)

type primitive =
  [ `line_loop | `line_strip | `lines | `points | `polygon | `quad_strip | `quads
  | `triangle_fan | `triangle_strip | `triangles ]
(** What the vertices between [begin_] and [end_] make. *)

val begin_ : primitive -> unit
(** [glBegin]. *)

val end_ : unit -> unit
(** [glEnd]. *)

val vertex2 : float -> float -> unit
(** [glVertex2]. *)

val vertex3 : float -> float -> float -> unit
(** [glVertex3]. *)

val normal3 : float -> float -> float -> unit
(** [glNormal3]. *)

val color3 : float -> float -> float -> unit
(** [glColor3]: red, green, blue from 0 to 1. *)

val color4 : float -> float -> float -> float -> unit
(** [glColor4]. *)

val raster_pos2 : float -> float -> unit
(** [glRasterPos2]: where the next bitmap (a character of a bitmap font) goes. *)

(** {1 Lights} *)

type light_param =
  [ `ambient of float * float * float * float
  | `diffuse of float * float * float * float
  | `position of float * float * float * float
  | `specular of float * float * float * float ]
(** A parameter of a light: a colour, or a position ([w] = 0: a direction). *)

val light : [ `light0 | `light1 ] -> light_param -> unit
(** [glLightfv]. *)

(** {1 Display lists} *)

val gen_lists : int -> int
(** [gen_lists n] reserves [n] consecutive list names and returns the first
    (0 when none are left). *)

val new_list : int -> [ `compile | `compile_and_execute ] -> unit
(** Starts recording list [n]. *)

val end_list : unit -> unit
(** Ends the list being recorded. *)

val call_list : int -> unit
(** Runs a list. *)

val delete_lists : int -> int -> unit
(** [delete_lists first n]. *)

val is_list : int -> bool
(** Whether a list of that name exists in the current context. *)

val list_base : int -> unit
(** The offset [call_lists] adds to each byte. *)

val call_lists : string -> unit
(** Runs list [base + code] for each byte of the string, in order. *)

(** {1 Pixels} *)

val read_buffer : [ `back | `front ] -> unit
(** The buffer [read_pixels] reads. *)

val read_pixels :
  x:int -> y:int -> width:int -> height:int -> [ `luminance | `rgb | `rgba ] -> Bytes.t
(** The pixels of a rectangle, one byte per component, the bottom row
    first and no gap between rows. *)
