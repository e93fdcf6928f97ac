(* kanv.ml -- Kanv widgets for labltk: creation and configuration through
   the widget's Tcl commands, callbacks routed to each widget's closures,
   and the library's primitives.

   The library calls back with a widget's handle (its record's address)
   through the seven closures registered as "kanv_callbacks".  Those
   closures find the widget of a handle in [widgets]; a handle not seen
   before belongs to the widget being created, whose first callback (create,
   or destroy when the creation fails) arrives while [create] runs. *)

open Protocol

module Raw = struct
  type handle

  type builtin_font =
    [ `Fixed | `Fixed_8x13 | `Fixed_9x15 | `Helvetica_10 | `Helvetica_12 | `Helvetica_18 | `Times_10 | `Times_24 ]

  type font_name = { font_name : string }

  external init : unit -> unit = "ml_Kanv_Init"
  external create_func : unit -> unit = "ml_Kanv_CreateFunc"
  external display_func : unit -> unit = "ml_Kanv_DisplayFunc"
  external reshape_func : unit -> unit = "ml_Kanv_ReshapeFunc"
  external destroy_func : unit -> unit = "ml_Kanv_DestroyFunc"
  external timer_func : unit -> unit = "ml_Kanv_TimerFunc"
  external overlay_display_func : unit -> unit = "ml_Kanv_OverlayDisplayFunc"
  external reset_default_callbacks : unit -> unit = "ml_Kanv_ResetDefaultCallbacks"
  external post_redisplay : handle -> unit = "ml_Kanv_PostRedisplay"
  external swap_buffers : handle -> unit = "ml_Kanv_SwapBuffers"
  external ident : handle -> string = "ml_Kanv_Ident"
  external width : handle -> int = "ml_Kanv_Width"
  external height : handle -> int = "ml_Kanv_Height"
  external load_bitmap_font : handle -> [< builtin_font ] -> int = "ml_Kanv_LoadBitmapFont"
  external load_bitmap_font_name : handle -> font_name -> int = "ml_Kanv_LoadBitmapFont"
  external unload_bitmap_font : handle -> int -> unit = "ml_Kanv_UnloadBitmapFont"
  external use_layer : handle -> [< `normal | `overlay ] -> unit = "ml_Kanv_UseLayer"
  external show_overlay : handle -> unit = "ml_Kanv_ShowOverlay"
  external hide_overlay : handle -> unit = "ml_Kanv_HideOverlay"
  external post_overlay_redisplay : handle -> unit = "ml_Kanv_PostOverlayRedisplay"
  external exists_overlay : handle -> bool = "ml_Kanv_ExistsOverlay"
  external get_overlay_transparent_value : handle -> int = "ml_Kanv_GetOverlayTransparentValue"
  external dump_to_eps_file : handle -> string -> bool -> unit = "ml_Kanv_DumpToEpsFile"
end

type kanv

exception Error of string

type t = {
  widget : kanv Widget.widget;  (* labltk's widget *)
  path : string;  (* its Tk path name *)
  has_timer : bool;  (* created with a timer callback: the library arms a timer only at creation *)
  mutable handle : Raw.handle option;  (* the record's address, from the first callback on *)
  mutable alive : bool;  (* false once the destroy callback has returned *)
  mutable made : bool;  (* the create callback has run: the library finished the widget *)
  mutable dying : bool;  (* its destroy callback is running: its Tcl command is gone *)
  mutable on_create : (t -> unit) option;
  mutable on_display : (t -> unit) option;
  mutable on_reshape : (t -> unit) option;
  mutable on_destroy : (t -> unit) option;
  mutable on_timer : (t -> unit) option;
  mutable on_overlay_display : (t -> unit) option;
}

let gone t = Error (Printf.sprintf "Kanv: the widget %s has been destroyed" t.path)

let handle t =
  match t.handle with
  | Some h when t.alive -> h
  | _ -> raise (gone t)

let live_path t = if t.alive then t.path else raise (gone t)

(* The path for a call of the widget's Tcl command, which Tk deletes before
   the destroy callback runs: during that callback such a call would fail
   with Tcl's "invalid command name", so it raises [Error] instead. *)
let command_path t =
  if t.dying then raise (Error (Printf.sprintf "Kanv: the widget %s is being destroyed" t.path)) else live_path t
let widget t = t.widget
let exists t = t.alive

(* Exceptions of callbacks.  The library and Tcl/Tk are in the middle of
   their work when a callback runs; an exception crossing them would leave
   their state half changed (a held record, a pending redraw never
   cleared).  So a callback's exception is kept until the library has
   returned, and raised again by the Kanv call that was running ([guarded]
   marks those calls).  With none running (labltk's own main loop), it goes
   to labltk's handler of callback exceptions, through a labltk timer. *)

type caught = { exn : exn; backtrace : Printexc.raw_backtrace }

let pending : caught option ref = ref None
let guards = ref 0

let to_labltk c =
  try ignore (Timer.add ~ms:0 ~callback:(fun () -> Printexc.raise_with_backtrace c.exn c.backtrace))
  with _ -> prerr_endline ("Uncaught exception in a Kanv callback: " ^ Printexc.to_string c.exn)

let keep exn backtrace =
  let c = { exn; backtrace } in
  match !pending with
  | None when !guards > 0 -> pending := Some c
  | _ -> to_labltk c

(* The calls guarded may create, rebuild or destroy widgets, and with them
   contexts: Kanv_gl's loader reads again what the current one has. *)
let guarded f =
  let outer = !pending in
  pending := None;
  incr guards;
  Kanv_gl.contexts_renewed ();
  let finish () =
    Kanv_gl.contexts_renewed ();
    decr guards;
    let caught = !pending in
    pending := outer;
    caught
  in
  match f () with
  | result -> (
      match finish () with None -> result | Some c -> Printexc.raise_with_backtrace c.exn c.backtrace)
  | exception exn -> (
      let backtrace = Printexc.get_raw_backtrace () in
      (* A callback's exception came first; what failed after it follows from it. *)
      match finish () with
      | Some c -> Printexc.raise_with_backtrace c.exn c.backtrace
      | None -> Printexc.raise_with_backtrace exn backtrace)

(* The library made the widget's context current before the callback. *)
let run t = function
  | None -> ()
  | Some f -> (
      Kanv_gl.context_changed ();
      try f t with exn -> keep exn (Printexc.get_raw_backtrace ()))

(* Widgets by handle.  Few widgets live at once; the last one found is
   tried first, which is the one a frame loop asks for again and again. *)

let widgets : (Raw.handle * t) list ref = ref []
let last_found : (Raw.handle * t) option ref = ref None
let being_created : t list ref = ref []

let find h =
  match !last_found with
  | Some (h', t) when h' == h -> Some t
  | _ -> (
      match List.find_opt (fun (h', _) -> h' == h) !widgets with
      | Some entry ->
          last_found := Some entry;
          Some (snd entry)
      | None -> (
          match !being_created with
          | ({ handle = None; _ } as t) :: _ ->
              t.handle <- Some h;
              widgets := (h, t) :: !widgets;
              Some t
          | _ -> None))

let forget t =
  (match t.handle with
  | Some h -> widgets := List.filter (fun (h', _) -> h' != h) !widgets
  | None -> ());
  last_found := None;
  t.handle <- None;
  t.alive <- false

(* The seven closures of "kanv_callbacks", in its field order. *)

(* Creation, a rebuild (which calls reshape) and teardown come with new
   or deleted contexts. *)
let on_create h =
  Kanv_gl.contexts_renewed ();
  match find h with
  | Some t ->
      t.made <- true;
      run t t.on_create
  | None -> ()

let on_display h = match find h with Some t -> run t t.on_display | None -> ()

(* Without a reshape closure the viewport follows the size, as the library
   does for a widget without a reshape callback. *)
let on_reshape h =
  Kanv_gl.contexts_renewed ();
  match find h with
  | Some ({ on_reshape = Some _; _ } as t) -> run t t.on_reshape
  | _ -> Kanv_gl.viewport 0 0 (Raw.width h) (Raw.height h)

(* The handle is valid until this returns; the widget is forgotten after
   its closure, whatever the closure does.  A widget whose creation failed
   was never the program's: its closure does not run. *)
let on_destroy h =
  Kanv_gl.contexts_renewed ();
  match find h with
  | Some t ->
      t.dying <- true;
      Fun.protect ~finally:(fun () -> forget t) (fun () -> if t.made then run t t.on_destroy)
  | None -> ()

let on_timer h = match find h with Some t -> run t t.on_timer | None -> ()
let on_overlay_display h = match find h with Some t -> run t t.on_overlay_display | None -> ()

(* [dump_to_eps] draws before it calls the library: nothing is left to do
   when the dump calls back. *)
let on_eps_render (_ : Raw.handle) = ()

let callbacks = [| on_create; on_display; on_reshape; on_destroy; on_timer; on_overlay_display; on_eps_render |]

(* The process defaults every new widget copies: Kanv's closures for all
   callbacks, and a timer only for a widget that asks for one (a timer
   ticks every -time ms whether or not a closure is there). *)
let install_defaults ~timer =
  Raw.reset_default_callbacks ();
  Raw.create_func ();
  Raw.display_func ();
  Raw.reshape_func ();
  Raw.destroy_func ();
  Raw.overlay_display_func ();
  if timer then Raw.timer_func ()

let init ?(prerr = fun s -> prerr_string s; flush stderr) () =
  Callback.register "kanv_callbacks" callbacks;
  Callback.register "kanv_prerr" prerr;
  Raw.init ();
  install_defaults ~timer:false

(* Options, as the words of a Tcl command. *)

let color_name : Tk.color -> string = function
  | `Black -> "black"
  | `Blue -> "blue"
  | `Green -> "green"
  | `Red -> "red"
  | `White -> "white"
  | `Yellow -> "yellow"
  | `Color name -> name

let cursor_word : Tk.cursor -> tkArgs = function
  | `Xcursor name -> TkToken name
  | `Xcursorfg (name, fg) -> TkQuote (TkTokenList [ TkToken name; TkToken (color_name fg) ])
  | `Xcursorfgbg (name, fg, bg) ->
      TkQuote (TkTokenList [ TkToken name; TkToken (color_name fg); TkToken (color_name bg) ])
  | `Cursorfilefg (file, fg) -> TkQuote (TkTokenList [ TkToken ("@" ^ file); TkToken (color_name fg) ])
  | `Cursormaskfile (file, mask, fg, bg) ->
      TkQuote
        (TkTokenList [ TkToken ("@" ^ file); TkToken mask; TkToken (color_name fg); TkToken (color_name bg) ])

let options ?width ?height ?rgba ?redsize ?greensize ?bluesize ?double ?depth ?depthsize ?accum ?accumredsize
    ?accumgreensize ?accumbluesize ?accumalphasize ?alpha ?alphasize ?stencil ?stencilsize ?auxbuffers
    ?privatecmap ?overlay ?stereo ?cursor ?time ?sharelist ?sharecontext ?ident ?indirect () =
  let word name conv = function None -> [] | Some v -> [ TkToken name; conv v ] in
  let int name = word name (fun n -> TkToken (string_of_int n)) in
  let bool name = word name (fun b -> TkToken (if b then "true" else "false")) in
  let str name = word name (fun s -> TkToken s) in
  List.concat
    [
      int "-width" width; int "-height" height; bool "-rgba" rgba; int "-redsize" redsize;
      int "-greensize" greensize; int "-bluesize" bluesize; bool "-double" double; bool "-depth" depth;
      int "-depthsize" depthsize; bool "-accum" accum; int "-accumredsize" accumredsize;
      int "-accumgreensize" accumgreensize; int "-accumbluesize" accumbluesize;
      int "-accumalphasize" accumalphasize; bool "-alpha" alpha; int "-alphasize" alphasize;
      bool "-stencil" stencil; int "-stencilsize" stencilsize; int "-auxbuffers" auxbuffers;
      bool "-privatecmap" privatecmap; bool "-overlay" overlay; bool "-stereo" stereo;
      word "-cursor" cursor_word cursor; int "-time" time; str "-sharelist" sharelist;
      str "-sharecontext" sharecontext; str "-ident" ident; bool "-indirect" indirect;
    ]

(* Destroying a widget that is already going (from its destroy callback)
   does nothing, as Tk's destroy does for a dying window. *)
let destroy t =
  let path = live_path t in
  if not t.dying then guarded (fun () -> tkCommand [| TkToken "destroy"; TkToken path |])

let create ?name ?width ?height ?rgba ?redsize ?greensize ?bluesize ?double ?depth ?depthsize ?accum
    ?accumredsize ?accumgreensize ?accumbluesize ?accumalphasize ?alpha ?alphasize ?stencil ?stencilsize
    ?auxbuffers ?privatecmap ?overlay ?stereo ?cursor ?time ?sharelist ?sharecontext ?ident ?indirect ?create
    ?display ?reshape ?destroy:on_destroy ?timer ?overlay_display parent =
  let args =
    options ?width ?height ?rgba ?redsize ?greensize ?bluesize ?double ?depth ?depthsize ?accum ?accumredsize
      ?accumgreensize ?accumbluesize ?accumalphasize ?alpha ?alphasize ?stencil ?stencilsize ?auxbuffers
      ?privatecmap ?overlay ?stereo ?cursor ?time ?sharelist ?sharecontext ?ident ?indirect ()
  in
  let widget : kanv Widget.widget = Widget.new_atom ~parent ?name "kanv" in
  let t =
    {
      widget;
      path = Widget.name widget;
      has_timer = timer <> None;
      handle = None;
      alive = true;
      made = false;
      dying = false;
      on_create = create;
      on_display = display;
      on_reshape = reshape;
      on_destroy;
      on_timer = timer;
      on_overlay_display = overlay_display;
    }
  in
  let command = Array.of_list (TkToken "kanv" :: TkToken t.path :: args) in
  let make () =
    install_defaults ~timer:t.has_timer;
    being_created := t :: !being_created;
    Fun.protect
      ~finally:(fun () ->
        being_created := List.filter (fun t' -> t' != t) !being_created;
        if t.has_timer then install_defaults ~timer:false)
      (fun () -> tkCommand command)
  in
  match guarded make with
  | () -> t
  | exception exn ->
      let backtrace = Printexc.get_raw_backtrace () in
      (* A failed creation leaves no widget; neither does a callback that
         raised while the widget was being made. *)
      (if t.alive && t.made then try destroy t with _ -> ());
      forget t;
      Printexc.raise_with_backtrace exn backtrace

let configure ?width ?height ?rgba ?redsize ?greensize ?bluesize ?double ?depth ?depthsize ?accum ?accumredsize
    ?accumgreensize ?accumbluesize ?accumalphasize ?alpha ?alphasize ?stencil ?stencilsize ?auxbuffers
    ?privatecmap ?overlay ?stereo ?cursor ?time ?sharelist ?sharecontext ?ident ?indirect t =
  let args =
    options ?width ?height ?rgba ?redsize ?greensize ?bluesize ?double ?depth ?depthsize ?accum ?accumredsize
      ?accumgreensize ?accumbluesize ?accumalphasize ?alpha ?alphasize ?stencil ?stencilsize ?auxbuffers
      ?privatecmap ?overlay ?stereo ?cursor ?time ?sharelist ?sharecontext ?ident ?indirect ()
  in
  let path = command_path t in
  if args <> [] then
    guarded (fun () -> tkCommand (Array.of_list (TkToken path :: TkToken "configure" :: args)))

let cget t option = tkEval [| TkToken (command_path t); TkToken "cget"; TkToken option |]

let check_live t = ignore (live_path t)

let set_create t f = check_live t; t.on_create <- Some f
let set_display t f = check_live t; t.on_display <- Some f
let set_reshape t f = check_live t; t.on_reshape <- Some f
let set_destroy t f = check_live t; t.on_destroy <- Some f
let set_overlay_display t f = check_live t; t.on_overlay_display <- Some f

let set_timer t f =
  check_live t;
  if not t.has_timer then raise (Error (Printf.sprintf "Kanv: the widget %s was created without a timer" t.path));
  t.on_timer <- Some f

let render t =
  let path = command_path t in
  guarded (fun () -> tkCommand [| TkToken path; TkToken "render" |])

let make_current t =
  tkCommand [| TkToken (command_path t); TkToken "makecurrent" |];
  Kanv_gl.context_changed ()
let post_redisplay t = Raw.post_redisplay (handle t)
let swap_buffers t = Raw.swap_buffers (handle t)
let width t = Raw.width (handle t)
let height t = Raw.height (handle t)
let ident t = Raw.ident (handle t)
let update () = guarded (fun () -> tkCommand [| TkToken "update" |])

(* Tk's main loop runs while a main window exists; labltk tells when "."
   goes through its destroy hooks. *)
let main_window_gone = ref false

let () = add_destroy_hook (fun w -> if Widget.name w = "." then main_window_gone := true)

let mainLoop () =
  main_window_gone := not (try Winfo.exists Widget.default_toplevel with _ -> false);
  while not !main_window_gone do
    guarded (fun () -> ignore (do_one_event [ ALL_EVENTS ]))
  done

(* Bitmap fonts *)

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

type bitmap_font = { owner : t; base : int; mutable loaded : bool }

let font_text : font -> string = function
  | `Fixed -> "fixed"
  | `Fixed_8x13 -> "8x13"
  | `Fixed_9x15 -> "9x15"
  | `Times_10 -> "Times 10"
  | `Times_24 -> "Times 24"
  | `Helvetica_10 -> "Helvetica 10"
  | `Helvetica_12 -> "Helvetica 12"
  | `Helvetica_18 -> "Helvetica 18"
  | `Font name -> Printf.sprintf "%S" name

(* A font's name reaches the library boxed in a block of its own (field 0:
   the string); the variant [`Font name] would put its hash there. *)
let load_bitmap_font t font =
  let h = handle t in
  make_current t;
  let base =
    match font with
    | `Font font_name -> Raw.load_bitmap_font_name h { Raw.font_name }
    | #Raw.builtin_font as builtin -> Raw.load_bitmap_font h builtin
  in
  if base = 0 then raise (Error ("Kanv: cannot load the bitmap font " ^ font_text font));
  { owner = t; base; loaded = true }

(* A font of a widget that is gone went with its context. *)
let unload_bitmap_font t font =
  if font.loaded then begin
    font.loaded <- false;
    if t.alive && font.owner.alive then begin
      make_current t;
      Raw.unload_bitmap_font (handle t) font.base
    end
  end

let draw_string font text =
  if not font.loaded then raise (Error "Kanv: the bitmap font has been unloaded");
  Kanv_gl.list_base font.base;
  Kanv_gl.call_lists text

let font_list_base font = font.base

(* EPS export.  The render closure runs before the library's dump, so that
   its exception leaves before any file is opened, with the library's
   state untouched. *)
let dump_to_eps ?(colour = true) ?render t file =
  ignore (handle t);
  make_current t;
  (match render with
  | Some f ->
      f t;
      make_current t
  | None -> ());
  Raw.dump_to_eps_file (handle t) file colour

(* Overlay *)

type layer = [ `normal | `overlay ]

let use_layer t layer = Raw.use_layer (handle t) layer
let show_overlay t = Raw.show_overlay (handle t)
let hide_overlay t = Raw.hide_overlay (handle t)
let post_overlay_redisplay t = Raw.post_overlay_redisplay (handle t)
let exists_overlay t = Raw.exists_overlay (handle t)
let overlay_transparent_value t = Raw.get_overlay_transparent_value (handle t)
