(** kanv.mli -- Kanv: OpenGL widgets for labltk programs.

   A Kanv widget is a Tk widget of class "Kanv" whose window carries an
   OpenGL context.  Open Tk, call [init], create widgets with [create] and
   draw in their [display] callbacks (with Kanv_gl, or any OpenGL binding),
   as with any labltk widget:

   {[
     let top = Tk.openTk () in
     Kanv.init ();
     let view = Kanv.create ~width:300 ~height:200 ~double:true
         ~display:(fun k -> Kanv_gl.clear [`color]; Kanv.swap_buffers k) top in
     Tk.pack [Kanv.widget view];
     Kanv.mainLoop ()
   ]}

   Every callback runs with its widget's context current.  An exception
   raised by a callback is taken when the library has finished the step
   that ran the callback, so that the widget stays usable, and is raised
   again from the Kanv call during which the callback ran ([create],
   [configure], [render], [destroy], [update], [mainLoop]...).  A callback
   run by labltk's own [Tk.mainLoop] has no such call to come back through:
   its exception goes where labltk sends those of its own callbacks. *)

(** {1 Widgets}

    [create parent] makes a widget inside [parent] with the widget's options
    (sizes in pixels, [time] in milliseconds) and callbacks.  [create] and
    [reshape] run before it returns; without [reshape] the viewport follows
    the size.  A bad option value raises [Protocol.TkError] with the widget's
    message, and an exception of [create] or [reshape] is raised after the
    widget is destroyed: either way no widget is left.  Before [Tk.openTk]
    and [init] have run, [create] raises [Error] saying so.

    [~width] and [~height] ask the geometry manager for a size ([cget]
    reads them back); the widget's size is what the manager gives, read
    with {!width} and {!height}, and [reshape] runs whenever it changes.

    With [~timer], the timer callback runs every [~time] milliseconds,
    default 1: a timer that redraws then takes a whole core.  [~time:16]
    gives about 60 frames a second.  [~time:0] runs as fast as frames are
    drawn: each tick comes 1 ms after the redraw that the previous tick
    posted ({!post_redisplay}) has run, or 1 ms after the tick when it
    posted none, so that the event loop still goes idle and [update]
    returns.  A [~time] outside 0 to 2147483647 raises [Protocol.TkError]
    and leaves the period as it was.  {!stop_timer} and {!start_timer}
    pause and resume the timer. *)

type t
(** A widget made by [create]. *)

type profile = [ `Any | `Compatibility | `Core ]
(** The OpenGL profile [~profile] asks for; [`Any] (the default) leaves it to the driver. *)

type kanv
(** The class of a Kanv widget's labltk widget. *)

exception Error of string
(** Kanv's own failures: a widget created before [init], a destroyed widget, a font not
    loaded, a timer never armed, and a call of the widget's Tcl command ([configure], [cget],
    [render], [make_current]) from its destroy callback, where Tk has deleted that command
    already.  Once [destroy] has returned, every call on the widget raises "Kanv: the widget
    PATH has been destroyed"; from its destroy callback those four raise "Kanv: the widget PATH
    is being destroyed", and the others still work. *)

val init : ?prerr:(string -> unit) -> unit -> unit
(** After [Tk.openTk]: the command "kanv" in labltk's interpreter, library messages to [prerr]
    (default stderr).  Before [Tk.openTk] it raises [Protocol.TkError] "Kanv_Init failed: Tk is
    not open: call Tk.openTk before Kanv.init". *)

val create :
  ?name:string ->
  ?width:int ->
  ?height:int ->
  ?rgba:bool ->
  ?redsize:int ->
  ?greensize:int ->
  ?bluesize:int ->
  ?double:bool ->
  ?depth:bool ->
  ?depthsize:int ->
  ?accum:bool ->
  ?accumredsize:int ->
  ?accumgreensize:int ->
  ?accumbluesize:int ->
  ?accumalphasize:int ->
  ?alpha:bool ->
  ?alphasize:int ->
  ?stencil:bool ->
  ?stencilsize:int ->
  ?auxbuffers:int ->
  ?privatecmap:bool ->
  ?overlay:bool ->
  ?stereo:bool ->
  ?cursor:Tk.cursor ->
  ?time:int ->
  ?sharelist:string ->
  ?sharecontext:string ->
  ?ident:string ->
  ?indirect:bool ->
  ?samples:int ->
  ?srgb:bool ->
  ?glversion:int * int ->
  ?profile:profile ->
  ?debug:bool ->
  ?forwardcompat:bool ->
  ?swapinterval:int ->
  ?share:t ->
  ?create:(t -> unit) ->
  ?display:(t -> unit) ->
  ?reshape:(t -> unit) ->
  ?resize:(t -> width:int -> height:int -> unit) ->
  ?destroy:(t -> unit) ->
  ?timer:(t -> unit) ->
  ?overlay_display:(t -> unit) ->
  'a Widget.widget ->
  t
(** A widget in [parent] with these options and callbacks (a timer only with [~timer]); see above.

    The context options: [~samples] (at least that many samples per pixel, or the closest the
    platform has), [~srgb] (an sRGB-capable framebuffer), [~glversion:(major, minor)] and
    [~profile] (a context of at least that version and that profile, or [Protocol.TkError]
    naming what the driver offers), [~debug], [~forwardcompat], [~swapinterval] (where the
    platform has swap control), and [~share] (the new context shares textures, buffers, shaders
    and display lists with that widget's; [~sharelist] and [~sharecontext] name the widget by
    its path).  [~resize] is a reshape callback that is given the size; with [~reshape] as well,
    [reshape] runs first. *)

val widget : t -> kanv Widget.widget
(** The labltk widget, for [Tk.pack], [Tk.grid], [Tk.bind]... *)

val configure :
  ?width:int ->
  ?height:int ->
  ?rgba:bool ->
  ?redsize:int ->
  ?greensize:int ->
  ?bluesize:int ->
  ?double:bool ->
  ?depth:bool ->
  ?depthsize:int ->
  ?accum:bool ->
  ?accumredsize:int ->
  ?accumgreensize:int ->
  ?accumbluesize:int ->
  ?accumalphasize:int ->
  ?alpha:bool ->
  ?alphasize:int ->
  ?stencil:bool ->
  ?stencilsize:int ->
  ?auxbuffers:int ->
  ?privatecmap:bool ->
  ?overlay:bool ->
  ?stereo:bool ->
  ?cursor:Tk.cursor ->
  ?time:int ->
  ?sharelist:string ->
  ?sharecontext:string ->
  ?ident:string ->
  ?indirect:bool ->
  ?samples:int ->
  ?srgb:bool ->
  ?glversion:int * int ->
  ?profile:profile ->
  ?debug:bool ->
  ?forwardcompat:bool ->
  ?swapinterval:int ->
  ?share:t ->
  t ->
  unit
(** Changes options; a buffer or context option rebuilds the context (objects shared, state and
    containers not: see {!context_generation}), then reshapes. *)

val cget : t -> string -> string
(** The current value of an option, by its Tcl name ("-double"). *)

val set_create : t -> (t -> unit) -> unit
(** Replaces the create callback (run again only by a rebuild that cannot share lists). *)

val set_display : t -> (t -> unit) -> unit
(** Replaces the display callback, from the next redraw on. *)

val set_reshape : t -> (t -> unit) -> unit
(** Replaces the reshape callback, from the next size change on. *)

val set_resize : t -> (t -> width:int -> height:int -> unit) -> unit
(** Replaces the resize callback (the reshape callback given the size), from the next size change on. *)

val set_destroy : t -> (t -> unit) -> unit
(** Replaces the destroy callback. *)

val set_timer : t -> (t -> unit) -> unit
(** Replaces the timer callback of a widget created with [~timer]; [Error] for others. *)

val stop_timer : t -> unit
(** Pauses the timer: no tick until {!start_timer}; the widget and its callbacks stay.  Does
    nothing to a stopped timer or to a widget created without [~timer]. *)

val start_timer : t -> unit
(** Resumes a stopped timer, the next tick [~time] ms later; a running timer goes on as it
    was.  [Error] for a widget created without [~timer]. *)

val set_overlay_display : t -> (t -> unit) -> unit
(** Replaces the overlay display callback (no overlay is made on this platform). *)

val render : t -> unit
(** Runs the display callback now, with the widget's context current. *)

val post_redisplay : t -> unit
(** Asks for one redraw at idle time; further requests before it runs add nothing. *)

val swap_buffers : t -> unit
(** Shows what was drawn: swaps a double-buffered widget, flushes any other. *)

val make_current : t -> unit
(** Makes the widget's context current. *)

(** {1 The context}

    What the widget's context really has, and the functions beyond OpenGL 1.1.  A rebuild (a
    [configure] of a buffer or context option) gives the widget a new context sharing the old
    one's textures, buffers, shaders, programs, renderbuffers and display lists; vertex arrays,
    framebuffers, program pipelines and transform feedbacks are never shared between contexts,
    and are gone: when [context_generation] has changed, make them again (the reshape callback
    runs after every rebuild). *)

type format = {
  samples : int;  (** samples per pixel; 0: not multisampled *)
  srgb : bool;  (** the framebuffer can encode sRGB *)
  version : string;  (** GL_VERSION *)
  major : int;
  minor : int;
  profile : [ `Core | `Compatibility ];  (** a context before 3.2 is a compatibility one *)
  debug : bool;  (** the context flags' debug bit *)
  forward_compatible : bool;
  double : bool;
  red : int;
  green : int;
  blue : int;
  alpha : int;
  depth : int;
  stencil : int;
  accum : int * int * int * int;  (** red, green, blue, alpha *)
  aux_buffers : int;
  swap_interval : int option;  (** [None] where the platform has no swap control *)
  renderer : string;  (** GL_RENDERER *)
}
(** What a widget's context and framebuffer have. *)

val format : t -> format
(** What the widget's context and framebuffer have, which may be more than the options asked for. *)

val get_proc_address : t -> string -> nativeint
(** The address of an OpenGL function for the widget's context, made current first; 0 when the
    platform lacks it.  On Windows an address belongs to its context: look it up again for each
    widget, and when [context_generation] changes. *)

val context_generation : t -> int
(** A number that changes whenever the widget gets a new context: at creation and at every rebuild. *)

val width : t -> int
(** The widget's width in pixels: its window's, as the geometry manager sized it (before
    that, the size asked for at creation).  [cget t "-width"] is the size asked for. *)

val height : t -> int
(** The widget's height in pixels, as for {!width}. *)

val ident : t -> string
(** The -ident option; [""] in the destroy callback, where the options are gone. *)

val destroy : t -> unit
(** Destroys the widget; its destroy callback runs before [destroy] returns.  Called from
    that callback, it does nothing: the widget is going already. *)

val exists : t -> bool
(** [false] once the widget's destroy callback has returned. *)

val update : unit -> unit
(** Tk's update: handles every pending event and idle call. *)

val mainLoop : unit -> unit
(** Tk's main loop until the main window goes; a Kanv callback's exception leaves it. *)

(** {1 Bitmap fonts} *)

type font =
  [ `Fixed
  | `Fixed_8x13
  | `Fixed_9x15
  | `Font of string
  | `Helvetica_10
  | `Helvetica_12
  | `Helvetica_18
  | `Times_10
  | `Times_24 ]
(** The built-in fonts, or [`Font] with any Tk font description. *)

type bitmap_font
(** A font loaded as display lists, one per character code, in one widget's context.  The
    lists belong to every context that shares lists with it: the widgets created or configured
    with [~share] (or [~sharelist], [~sharecontext]) that widget, or that it shares with, form
    the font's group, and the font is used and unloaded through any widget of the group.  It
    lives while one of them does, through rebuilds and after the widget it was loaded through
    is destroyed. *)

val load_bitmap_font : t -> font -> bitmap_font
(** Loads a font into the widget's context, made current first; [Error] when it cannot. *)

val unload_bitmap_font : t -> bitmap_font -> unit
(** Deletes the font's lists from the contexts of its group, through [t], a widget of the
    group; the context current before stays current.  [Error] naming both widgets for a widget
    outside the group, before anything is deleted (the lists at those names there are that
    widget's own).  Once no widget of the group is left its lists are gone with the last
    context, and this does nothing. *)

val draw_string : bitmap_font -> string -> unit
(** Draws the string at the raster position in the current context, which should be the
    context of a widget of the font's group.  The string is UTF-8: each code point up to 255
    draws from the font's list for it; any other code point draws a ['?'], and so does each
    ill-formed sequence (each maximal subpart, as Unicode recommends; nothing past the string
    is read).  A font whose last character code is below 255 has no lists above it: keep to
    its codes.  [Error] once the font is unloaded or no widget of its group is left. *)

val font_list_base : bitmap_font -> int
(** The font's first display list, in the contexts of its group: list [base + c] draws
    character code [c], for codes 0 to 255 (code points above 255 have no lists). *)

val text_width : bitmap_font -> string -> int
(** The width in pixels of the string as [draw_string] draws it (['?'] in place of what it
    cannot draw), as Tk's [font measure] gives it for the font the lists were made from.
    The lists of a face advance by Tk's own widths, so this is how far [draw_string] moves;
    the built-in fonts are drawn from the X server's bitmaps, whose widths can differ from
    what Tk measures for those names.  [Error] as for [draw_string]. *)

type font_metrics = {
  ascent : int;  (** pixels above the baseline *)
  descent : int;  (** pixels below the baseline *)
  line_height : int;  (** from one baseline to the next *)
}
(** What Tk's [font metrics] gives as -ascent, -descent and -linespace. *)

val font_metrics : bitmap_font -> font_metrics
(** The ascent, descent and line height of the font the lists were made from, as Tk's
    [font metrics] gives them; [Error] as for [draw_string]. *)

(** {1 EPS export}

    [dump_to_eps ?colour ?render k file] makes [k]'s context current, runs
    [render] (which draws the frame to save, without swapping) and saves the
    read buffer at the widget's size as Encapsulated PostScript, in colour
    unless [~colour:false]; what lies outside the widget's window is black.
    An exception of [render] leaves before anything is written; a failed
    dump raises [Protocol.TkError] with "Dump to EPS file failed", the file
    name and the system's reason, for example
    ["Dump to EPS file failed: /no/such/dir/x.eps: No such file or directory"]. *)

val dump_to_eps : ?colour:bool -> ?render:(t -> unit) -> t -> string -> unit
(** Runs [render] in [k]'s context, then saves what it drew to [file] as EPS; see above. *)

(** {1 Overlay}

    No overlay is made on this platform: -overlay true is refused with a
    message, and the queries answer accordingly. *)

type layer = [ `normal | `overlay ]
(** The main plane or the overlay plane. *)

val use_layer : t -> layer -> unit
(** Makes the context of that layer current, for a widget with an overlay. *)

val show_overlay : t -> unit
(** Always raises [Invalid_argument "Kanv_ShowOverlay: not implemented"]. *)

val hide_overlay : t -> unit
(** Unmaps the overlay, for a widget with one. *)

val post_overlay_redisplay : t -> unit
(** Asks for an overlay redraw, for a widget with an overlay. *)

val exists_overlay : t -> bool
(** Whether the widget has an overlay. *)

val overlay_transparent_value : t -> int
(** The overlay's transparent pixel value. *)

(** {1 The library's primitives}

    The 22 functions of dllkanv.so as they are.  A handle is the address of
    a widget's record, valid from its first callback until its destroy
    callback returns; callbacks reach OCaml through the seven closures of the
    named value "kanv_callbacks", which [init] registers.  Use them only
    where the functions above do not serve. *)

module Raw : sig
  type handle
  (** A widget record's address. *)

  type builtin_font =
    [ `Fixed | `Fixed_8x13 | `Fixed_9x15 | `Helvetica_10 | `Helvetica_12 | `Helvetica_18 | `Times_10 | `Times_24 ]
  (** The built-in fonts; any other constant constructor is the fixed font. *)

  type font_name = { font_name : string }
  (** A font description boxed as the library expects it: field 0 is the name. *)

  external init : unit -> unit = "ml_Kanv_Init"
  (** Kanv_Init in the interpreter of "cltclinterp"; TkError "Kanv_Init failed: " and why. *)

  external create_func : unit -> unit = "ml_Kanv_CreateFunc"
  (** New widgets call closure 0 of "kanv_callbacks" at creation. *)

  external display_func : unit -> unit = "ml_Kanv_DisplayFunc"
  (** New widgets call closure 1 to draw. *)

  external reshape_func : unit -> unit = "ml_Kanv_ReshapeFunc"
  (** New widgets call closure 2 on a size change. *)

  external destroy_func : unit -> unit = "ml_Kanv_DestroyFunc"
  (** New widgets call closure 3 when released. *)

  external timer_func : unit -> unit = "ml_Kanv_TimerFunc"
  (** New widgets get a timer calling closure 4. *)

  external overlay_display_func : unit -> unit = "ml_Kanv_OverlayDisplayFunc"
  (** New widgets call closure 5 to draw the overlay. *)

  external reset_default_callbacks : unit -> unit = "ml_Kanv_ResetDefaultCallbacks"
  (** New widgets get no callbacks at all. *)

  external post_redisplay : handle -> unit = "ml_Kanv_PostRedisplay"
  (** One redraw at idle time. *)

  external swap_buffers : handle -> unit = "ml_Kanv_SwapBuffers"
  (** Swap, or flush a single-buffered widget. *)

  external ident : handle -> string = "ml_Kanv_Ident"
  (** A copy of -ident; "" in the destroy callback. *)

  external width : handle -> int = "ml_Kanv_Width"
  (** The widget's width in pixels (its window's). *)

  external height : handle -> int = "ml_Kanv_Height"
  (** The widget's height in pixels (its window's). *)

  external load_bitmap_font : handle -> [< builtin_font ] -> int = "ml_Kanv_LoadBitmapFont"
  (** A built-in font into the current context: its list base, or 0. *)

  external load_bitmap_font_name : handle -> font_name -> int = "ml_Kanv_LoadBitmapFont"
  (** A Tk font into the current context: its list base, or 0. *)

  external unload_bitmap_font : handle -> int -> unit = "ml_Kanv_UnloadBitmapFont"
  (** Deletes the font at that list base of the widget's share group, with a context of the
      group current for the call; a base of a font of another group deletes nothing. *)

  external use_layer : handle -> [< layer ] -> unit = "ml_Kanv_UseLayer"
  (** The layer's context current; Invalid_argument "Unknown Kanv tag" for another tag. *)

  external show_overlay : handle -> unit = "ml_Kanv_ShowOverlay"
  (** Invalid_argument "Kanv_ShowOverlay: not implemented", always. *)

  external hide_overlay : handle -> unit = "ml_Kanv_HideOverlay"
  (** Unmaps a mapped overlay. *)

  external post_overlay_redisplay : handle -> unit = "ml_Kanv_PostOverlayRedisplay"
  (** One overlay redraw at idle time. *)

  external exists_overlay : handle -> bool = "ml_Kanv_ExistsOverlay"
  (** The widget's overlay flag. *)

  external get_overlay_transparent_value : handle -> int = "ml_Kanv_GetOverlayTransparentValue"
  (** The overlay's transparent pixel value. *)

  external dump_to_eps_file : handle -> string -> bool -> unit = "ml_Kanv_DumpToEpsFile"
  (** Runs closure 6, then saves the current context's pixels; TkError on failure. *)
end

val handle : t -> Raw.handle
(** The widget's handle, for [Raw]; raises [Error] once the widget is gone. *)
