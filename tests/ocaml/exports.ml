(* exports.ml -- the library's 22 primitives as the tests declare them,
   apart from the Kanv package: the exports are tested as any OCaml program
   may call them.  Some exports are declared more than once, with the types
   a test needs to hand them other words. *)

type handle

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

(* A font choice: any constant constructor, an immediate given as an OCaml
   int (n is the word 2n + 1), or a block whose field 0 is the name. *)
type font_block = { font_name : string }

external load_font : handle -> [> ] -> int = "ml_Kanv_LoadBitmapFont"
external load_font_int : handle -> int -> int = "ml_Kanv_LoadBitmapFont"
external load_font_block : handle -> font_block -> int = "ml_Kanv_LoadBitmapFont"
external unload_bitmap_font : handle -> int -> unit = "ml_Kanv_UnloadBitmapFont"

(* A layer tag: any constant constructor, or an OCaml int. *)
external use_layer : handle -> [> ] -> unit = "ml_Kanv_UseLayer"
external use_layer_int : handle -> int -> unit = "ml_Kanv_UseLayer"
external show_overlay : handle -> unit = "ml_Kanv_ShowOverlay"
external hide_overlay : handle -> unit = "ml_Kanv_HideOverlay"
external post_overlay_redisplay : handle -> unit = "ml_Kanv_PostOverlayRedisplay"
external exists_overlay : handle -> bool = "ml_Kanv_ExistsOverlay"
external get_overlay_transparent_value : handle -> int = "ml_Kanv_GetOverlayTransparentValue"
external dump_to_eps_file : handle -> string -> bool -> unit = "ml_Kanv_DumpToEpsFile"

(* The "kanv_callbacks" block, by field: create, display, reshape, destroy,
   timer, overlay display, EPS render.  A test replaces a field to change a
   closure. *)
let field_names = [| "create"; "display"; "reshape"; "destroy"; "timer"; "overlay display"; "eps render" |]

let callbacks : (handle -> unit) array = Array.make 7 (fun _ -> ())

(* What the closures saw: (field name, -ident of the widget) in order, and
   the handles by -ident (read in the create callback). *)
let seen : (string * string) list ref = ref []
let handles : (string, handle) Hashtbl.t = Hashtbl.create 8

let recording field h =
  seen := (field_names.(field), ident h) :: !seen;
  if field = 0 then Hashtbl.replace handles (ident h) h

(* Fills the block with closures that record what they see. *)
let record_all () = Array.iteri (fun i _ -> callbacks.(i) <- recording i) callbacks

let take_seen () =
  let s = List.rev !seen in
  seen := [];
  s

let handle_of id =
  match Hashtbl.find_opt handles id with Some h -> h | None -> failwith ("no handle for " ^ id)

(* The word of a constant constructor, as the compiler gives it. *)
let word (constructor : Obj.t) = Nativeint.(add (shift_left (of_int (Obj.magic constructor : int)) 1) one)
