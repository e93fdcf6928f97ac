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
  mutable destroyed : bool;  (* [destroy] has returned: window and command are gone, the release may not have run *)
  mutable group : int;  (* the share group of its context when last read; 0 for none *)
  mutable group_epoch : int;  (* the value of [contexts_epoch] when [group] was read *)
  mutable on_create : (t -> unit) option;
  mutable on_display : (t -> unit) option;
  mutable on_reshape : (t -> unit) option;
  mutable on_resize : (t -> width:int -> height:int -> unit) option;
  mutable on_destroy : (t -> unit) option;
  mutable on_timer : (t -> unit) option;
  mutable on_overlay_display : (t -> unit) option;
}

let gone t = Error (Printf.sprintf "Kanv: the widget %s has been destroyed" t.path)

(* Gone for the program: its destroy callback has returned, or [destroy]
   has returned before it ran (the library holds the record while one of
   the widget's own callbacks runs, and releases it when that returns).  The
   destroy callback itself still reaches its widget. *)
let is_gone t = (not t.alive) || (t.destroyed && not t.dying)

let handle t =
  match t.handle with
  | Some h when not (is_gone t) -> h
  | _ -> raise (gone t)

let live_path t = if is_gone t then raise (gone t) else t.path

(* The path for a call of the widget's Tcl command, which Tk deletes before
   the destroy callback runs: during that callback such a call would fail
   with Tcl's "invalid command name", so it raises [Error] instead. *)
let command_path t =
  if is_gone t then raise (gone t)
  else if t.dying then raise (Error (Printf.sprintf "Kanv: the widget %s is being destroyed" t.path))
  else t.path
let widget t = t.widget
let exists t = not (is_gone t)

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

(* Counts the moments at which contexts may have been made or deleted: the
   guarded calls and the create, reshape (which follows every rebuild) and
   destroy callbacks.  What was read of a widget's context in between
   holds. *)
let contexts_epoch = ref 0

let contexts_renewed () =
  incr contexts_epoch;
  Kanv_gl.contexts_renewed ()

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
  contexts_renewed ();
  let finish () =
    contexts_renewed ();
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
  contexts_renewed ();
  match find h with
  | Some t ->
      t.made <- true;
      run t t.on_create
  | None -> ()

let on_display h = match find h with Some t -> run t t.on_display | None -> ()

(* Without a reshape or resize closure the viewport follows the size, as
   the library does for a widget without a reshape callback.  The resize
   closure gets the size as it is when it runs. *)
let on_reshape h =
  contexts_renewed ();
  match find h with
  | Some ({ on_reshape = None; on_resize = None; _ }) | None -> Kanv_gl.viewport 0 0 (Raw.width h) (Raw.height h)
  | Some t -> (
      run t t.on_reshape;
      match t.on_resize with
      | Some f when t.alive && not t.dying ->
          run t (Some (fun t -> f t ~width:(Raw.width h) ~height:(Raw.height h)))
      | _ -> ())

(* The handle is valid until this returns; the widget is forgotten after
   its closure, whatever the closure does.  A widget whose creation failed
   was never the program's: its closure does not run. *)
let on_destroy h =
  contexts_renewed ();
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

type profile = [ `Any | `Compatibility | `Core ]

let profile_word : profile -> string = function
  | `Any -> "any"
  | `Compatibility -> "compatibility"
  | `Core -> "core"

(* The options, once: [with_options k] takes each as an optional argument,
   in the interface's order, and gives [k] the words of those given, so
   that [create] and [configure] are made from it and an option is written
   here alone (and in the interface).  Its last argument is optional: [k]
   returns the function that takes the positional ones (warning 16). *)
let[@warning "-16"] with_options k ?width ?height ?rgba ?redsize ?greensize ?bluesize ?double ?depth ?depthsize
    ?accum ?accumredsize ?accumgreensize ?accumbluesize ?accumalphasize ?alpha ?alphasize ?stencil ?stencilsize
    ?auxbuffers ?privatecmap ?overlay ?stereo ?cursor ?time ?sharelist ?sharecontext ?ident ?indirect ?samples
    ?srgb ?glversion ?profile ?debug ?forwardcompat ?swapinterval ?share =
  let word name conv = function None -> [] | Some v -> [ TkToken name; conv v ] in
  let int name = word name (fun n -> TkToken (string_of_int n)) in
  let bool name = word name (fun b -> TkToken (if b then "true" else "false")) in
  let str name = word name (fun s -> TkToken s) in
  k
    (List.concat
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
         int "-samples" samples; bool "-srgb" srgb;
         word "-glversion" (fun (major, minor) -> TkToken (Printf.sprintf "%d.%d" major minor)) glversion;
         word "-profile" (fun p -> TkToken (profile_word p)) profile; bool "-debug" debug;
         bool "-forwardcompat" forwardcompat;
         int "-swapinterval" swapinterval;
         word "-sharecontext" (fun t -> TkToken (live_path t)) share;
       ])

(* Destroying a widget that is already going (from its destroy callback)
   does nothing, as Tk's destroy does for a dying window. *)
let destroy t =
  let path = live_path t in
  if not t.dying then
    Fun.protect
      ~finally:(fun () -> t.destroyed <- true)
      (fun () -> guarded (fun () -> tkCommand [| TkToken "destroy"; TkToken path |]))

let create ?name =
  with_options @@ fun args ?create ?display ?reshape ?resize ?destroy:on_destroy ?timer ?overlay_display parent ->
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
      destroyed = false;
      group = 0;
      group_epoch = -1;
      on_create = create;
      on_display = display;
      on_reshape = reshape;
      on_resize = resize;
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
      (* The start-up order missed, in labltk's words or Tcl's: say which. *)
      (match exn with
      | TkError ("invalid command name \"kanv\"" | "Tcl/Tk not initialised") when not t.made ->
          raise (Error "Kanv: there is no command kanv: Kanv.init must be called, after Tk.openTk, before Kanv.create")
      | _ -> Printexc.raise_with_backtrace exn backtrace)

let configure =
  with_options @@ fun args t ->
  let path = command_path t in
  if args <> [] then
    guarded (fun () -> tkCommand (Array.of_list (TkToken path :: TkToken "configure" :: args)))

let cget t option = tkEval [| TkToken (command_path t); TkToken "cget"; TkToken option |]

let check_live t = ignore (live_path t)

let set_create t f = check_live t; t.on_create <- Some f
let set_display t f = check_live t; t.on_display <- Some f
let set_reshape t f = check_live t; t.on_reshape <- Some f
let set_resize t f = check_live t; t.on_resize <- Some f
let set_destroy t f = check_live t; t.on_destroy <- Some f
let set_overlay_display t f = check_live t; t.on_overlay_display <- Some f

let set_timer t f =
  check_live t;
  if not t.has_timer then
    raise
      (Error
         (Printf.sprintf
            "Kanv: the widget %s was created without a timer: only a widget created with ~timer has one" t.path));
  t.on_timer <- Some f

(* Through the widget's "timer" subcommand: the stub library's exports
   stay the 22 of the library. *)
let stop_timer t =
  let path = command_path t in
  if t.has_timer then tkCommand [| TkToken path; TkToken "timer"; TkToken "stop" |]

let start_timer t =
  let path = command_path t in
  if not t.has_timer then raise (Error (Printf.sprintf "Kanv: the widget %s was created without a timer" t.path));
  tkCommand [| TkToken path; TkToken "timer"; TkToken "start" |]

let render t =
  let path = command_path t in
  guarded (fun () -> tkCommand [| TkToken path; TkToken "render" |])

let make_current t =
  tkCommand [| TkToken (command_path t); TkToken "makecurrent" |];
  Kanv_gl.context_changed ()

(* What the context has, from the widget's "format" dictionary. *)

type format = {
  samples : int;
  srgb : bool;
  version : string;
  major : int;
  minor : int;
  profile : [ `Core | `Compatibility ];
  debug : bool;
  forward_compatible : bool;
  double : bool;
  red : int;
  green : int;
  blue : int;
  alpha : int;
  depth : int;
  stencil : int;
  accum : int * int * int * int;
  aux_buffers : int;
  swap_interval : int option;
  renderer : string;
}

let format t =
  let words = splitlist (tkEval [| TkToken (command_path t); TkToken "format" |]) in
  Kanv_gl.context_changed ();
  let rec pairs = function key :: value :: rest -> (key, value) :: pairs rest | _ -> [] in
  let table = pairs words in
  let text key = try List.assoc key table with Not_found -> raise (Error ("Kanv: the format has no " ^ key)) in
  let int key = int_of_string (text key) in
  let bool key = int key <> 0 in
  {
    samples = int "samples";
    srgb = bool "srgb";
    version = text "version";
    major = int "major";
    minor = int "minor";
    profile = (if text "profile" = "core" then `Core else `Compatibility);
    debug = bool "debug";
    forward_compatible = bool "forwardcompat";
    double = bool "double";
    red = int "red";
    green = int "green";
    blue = int "blue";
    alpha = int "alpha";
    depth = int "depth";
    stencil = int "stencil";
    accum = (int "accumred", int "accumgreen", int "accumblue", int "accumalpha");
    aux_buffers = int "auxbuffers";
    swap_interval = (match int "swapinterval" with n when n < 0 -> None | n -> Some n);
    renderer = text "renderer";
  }

let get_proc_address t name =
  let address = tkEval [| TkToken (command_path t); TkToken "procaddress"; TkToken name |] in
  Kanv_gl.context_changed ();
  Nativeint.of_string address

let context_generation t = int_of_string (tkEval [| TkToken (command_path t); TkToken "generation" |])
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

(* The lists belong to the share group of the context current at the
   load: every context that shares lists with it holds them, and they live
   while one of those does. *)
type bitmap_font = {
  mutable owner : t;  (* a widget of the group: the one loaded through while it is in the group *)
  group : int;  (* the share group whose contexts hold the lists *)
  base : int;  (* the first list, in those contexts *)
  description : string;  (* the Tk font the lists were made from *)
  mutable loaded : bool;
}

type font_metrics = { ascent : int; descent : int; line_height : int }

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

(* The descriptions the library hands Tk for the built-in fonts
   (fonts/kanv_bitmap_fonts.cpp): Tk measures a font by the same name. *)
let font_description : font -> string = function
  | `Fixed -> "fixed"
  | `Fixed_8x13 -> "8x13"
  | `Fixed_9x15 -> "9x15"
  | `Times_10 -> "-adobe-times-medium-r-normal--10-100-75-75-p-54-iso8859-1"
  | `Times_24 -> "-adobe-times-medium-r-normal--24-240-75-75-p-124-iso8859-1"
  | `Helvetica_10 -> "-adobe-helvetica-medium-r-normal--10-100-75-75-p-57-iso8859-1"
  | `Helvetica_12 -> "-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1"
  | `Helvetica_18 -> "-adobe-helvetica-medium-r-normal--18-180-75-75-p-98-iso8859-1"
  | `Font name -> name

(* The share group of the widget's context, from its "sharegroup"
   subcommand (the stub library's exports stay the 22 of the library), read
   again only after contexts may have changed; 0 once the widget is gone.
   While its destroy callback runs the command is gone but the context
   still lives: the group last read stands. *)
let share_group t =
  if is_gone t then 0
  else if t.dying || t.group_epoch = !contexts_epoch then t.group
  else begin
    let group = int_of_string (tkEval [| TkToken t.path; TkToken "sharegroup" |]) in
    t.group <- group;
    t.group_epoch <- !contexts_epoch;
    group
  end

let in_group font t = font.group <> 0 && share_group t = font.group

(* A live widget of the font's group: its owner while that one is in the
   group, else the first other widget in it, which becomes the owner. *)
let group_widget font =
  if in_group font font.owner then Some font.owner
  else
    match List.find_opt (fun (_, t) -> t != font.owner && in_group font t) !widgets with
    | Some (_, t) ->
        font.owner <- t;
        Some t
    | None -> None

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
  { owner = t; group = share_group t; base; description = font_description font; loaded = true }

(* A font whose group has no widget left went with its last context.
   Through a widget outside the group the lists the base names there are
   that widget's, not the font's: the library refuses, and so does this,
   before touching either. *)
let unload_bitmap_font t font =
  if font.loaded then
    match group_widget font with
    | None -> font.loaded <- false
    | Some owner when not (in_group font t) ->
        raise
          (Error
             (Printf.sprintf "Kanv: the bitmap font at list base %d was loaded in %s, not in %s: unload it through %s"
                font.base owner.path t.path owner.path))
    | Some _ ->
        font.loaded <- false;
        (* The library deletes in a context of the group and leaves the current one current. *)
        Raw.unload_bitmap_font (handle t) font.base

(* The widget of the font's group the font is used through. *)
let check_font font =
  if not font.loaded then raise (Error "Kanv: the bitmap font has been unloaded");
  match group_widget font with
  | Some owner -> owner
  | None when exists font.owner ->
      raise
        (Error
           (Printf.sprintf
              "Kanv: the bitmap font's lists are gone: the widget %s has a new context that does not share them, \
               and no widget of theirs is left"
              font.owner.path))
  | None -> raise (Error (Printf.sprintf "Kanv: the bitmap font's widget %s has been destroyed" font.owner.path))

(* The character codes [text] (UTF-8) is drawn with, one byte each: code
   points up to 255 as themselves, '?' for any other and for each ill-formed
   sequence, cut as Unicode recommends (each maximal subpart is one '?'),
   as the library's Kanv_DrawBitmapString does. *)
let font_codes text =
  let n = String.length text in
  let rec ascii i = i >= n || (Char.code text.[i] < 0x80 && ascii (i + 1)) in
  if ascii 0 then text
  else begin
    let codes = Buffer.create n in
    let byte i = Char.code text.[i] in
    (* Reads [count] continuation bytes from [j], the first between [low]
       and [high]: the next index and the code point, if whole. *)
    let rec continuation j count code low high =
      if count = 0 then (j, Some code)
      else if j < n && byte j >= low && byte j <= high then
        continuation (j + 1) (count - 1) ((code lsl 6) lor (byte j land 0x3f)) 0x80 0xbf
      else (j, None)
    in
    let rec decode i =
      if i < n then begin
        let lead = byte i in
        let next, code =
          if lead < 0x80 then (i + 1, Some lead)
          else if lead >= 0xc2 && lead <= 0xdf then continuation (i + 1) 1 (lead land 0x1f) 0x80 0xbf
          else if lead >= 0xe0 && lead <= 0xef then
            (* No overlong forms after E0, no surrogates after ED. *)
            continuation (i + 1) 2 (lead land 0x0f)
              (if lead = 0xe0 then 0xa0 else 0x80)
              (if lead = 0xed then 0x9f else 0xbf)
          else if lead >= 0xf0 && lead <= 0xf4 then
            (* No overlong forms after F0, nothing above U+10FFFF after F4. *)
            continuation (i + 1) 3 (lead land 0x07)
              (if lead = 0xf0 then 0x90 else 0x80)
              (if lead = 0xf4 then 0x8f else 0xbf)
          else (i + 1, None)
        in
        Buffer.add_char codes (match code with Some c when c <= 255 -> Char.chr c | _ -> '?');
        decode next
      end
    in
    decode 0;
    Buffer.contents codes
  end

let draw_string font text =
  ignore (check_font font);
  Kanv_gl.list_base font.base;
  Kanv_gl.call_lists (font_codes text)

(* Tk's own measurements, through its font command, for the display of the
   font's widget.  The codes go back to UTF-8 for Tk; a NUL would end
   Tcl's word, and draws nothing in the fonts Tk has, so it is left out. *)
let tk_font font words =
  let path = command_path (check_font font) in
  tkEval
    (Array.of_list
       (TkToken "font" :: List.hd words :: TkToken font.description :: TkToken "-displayof" :: TkToken path
      :: List.tl words))

let utf8_of_codes codes =
  let text = Buffer.create (String.length codes) in
  String.iter
    (fun c ->
      let code = Char.code c in
      if code = 0 then ()
      else if code < 0x80 then Buffer.add_char text c
      else begin
        Buffer.add_char text (Char.chr (0xc0 lor (code lsr 6)));
        Buffer.add_char text (Char.chr (0x80 lor (code land 0x3f)))
      end)
    codes;
  Buffer.contents text

let text_width font text =
  int_of_string (tk_font font [ TkToken "measure"; TkToken (utf8_of_codes (font_codes text)) ])

let font_metrics font =
  let metric name = int_of_string (tk_font font [ TkToken "metrics"; TkToken name ]) in
  { ascent = metric "-ascent"; descent = metric "-descent"; line_height = metric "-linespace" }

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
