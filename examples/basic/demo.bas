' The demo game: a ship steered through a walled garden of drifting balls
' and mines, the view following it across a world larger than the view.
' Collect balls (a gem for each, up to twelve), avoid the mines, fire bolts
' with Space. Played headless, it presses its own keys on a timeline, and
' everything it does depends only on the frame number, so every run shows
' the same frames on every target.
'
'   ./scripts/demo.sh --script examples/basic/demo.bas --window

Window Main 576, 432
  Control Surface1 As SpriteSurface 32, 24, 512, 384
End Window

Const ViewWidth = 512, ViewHeight = 384
Const Tile = 64, WorldColumns = 32, WorldRows = 24 ' tiles outside the world are water
Const WorldWidth = WorldColumns * Tile, WorldHeight = WorldRows * Tile
' The arena of the balls and mines, in world pixels; the player may leave it.
Const ArenaLeft = 8 * Tile, ArenaTop = 6 * Tile, ArenaRight = 24 * Tile, ArenaBottom = 18 * Tile
Const Drifters = 112, Mines = 6, MaxGems = 12
Const PlayerSpeed = 4, BoltSpeed = 8, BoltLife = 30, HitFrames = 10
' The view scrolls when the player comes closer than this to its edges.
Const MarginX = 160, MarginY = 120
Const MinePriority = 200, BoltPriority = 3000, PlayerPriority = 5000
Const GemPriority = 10000, ScorePriority = 20000
Const BallGroupA = 1, BallGroupB = 2, ShipGroup = 3, MineGroup = -1

' A small palette, so that every frame fits a 256-colour GIF exactly.
Const Grass = &h2E783C, GrassLight = &h3C8C46, GrassDark = &h266434
Const Water = &h1E3C8C, Wave = &h3C64B4, Rock = &h787880, RockLight = &h9A9AA2
Const FlowerPink = &hE65096, FlowerYellow = &hFADC3C
Const Wall = &h645046, Fence = &hB48C5A, Sand = &hBEAA6E, Panel = &h14283C

' The pictures, by index.
Const BallRed = 0, HitPicture = 4, MinePicture = 5, ShipPicture = 6, BoltPicture = 7
Const GemPicture = 8, BackdropPicture = 9
Dim pictures(9) As Picture

' The actors, in the order they came: drifters, mines, the player, then
' bolts and gems. The kinds, in the order Collide compares them:
Const Drifter = 0, Mine = 1, Ship = 2, Bolt = 3, Gem = 4
Const Most = 256
Dim sprites(Most - 1) As Sprite
Dim kinds(Most - 1) As Integer, xs(Most - 1) As Integer, ys(Most - 1) As Integer
Dim vxs(Most - 1) As Integer, vys(Most - 1) As Integer, sizes(Most - 1) As Integer
Dim looks(Most - 1) As Integer ' the index of its normal picture
Dim hitTimers(Most - 1) As Integer ' frames left showing the hit picture
Dim lives(Most - 1) As Integer ' frames left for a bolt
Dim dead(Most - 1) As Boolean ' closed; dropped at the next frame
Dim actors As Integer
Dim pilot As Integer ' the player's index

Dim scripted As Boolean
Dim frame As Integer
Dim scrollX As Integer, scrollY As Integer ' mirror of the surface's scroll
Dim lastDx As Integer = 1, lastDy As Integer ' the player's last heading
Dim collisions As Integer, score As Integer
Dim scoreSprite As Sprite, scorePicture As Picture
Dim topPriority As Integer ' highest drifter priority handed out
Dim visited(WorldColumns * WorldRows - 1) As Boolean ' per world tile: the player crossed it

' The game's random numbers, seed = (1103515245 * seed + 12345) mod 2^31,
' as two 16-bit halves: an Integer never wraps.
Dim seedHigh As Integer = 0, seedLow As Integer = 1

Function NextRandom(range As Integer) As Integer
  Dim low As Integer = &h4E6D * seedLow + 12345
  seedHigh = (low \ 65536 + (&h41C6 * seedLow) Mod 65536 + (&h4E6D * seedHigh) Mod 65536) Mod 32768
  seedLow = low Mod 65536
  Return seedHigh Mod range
End Function

' Unsigned 32-bit arithmetic on Doubles of 0 to 2^32 - 1, for TileHash.
Function Unsigned(n As Integer) As Double
  If n < 0 Then Return n + 4294967296.0
  Return n
End Function

Function Times(a As Double, b As Double) As Double
  Dim ah As Integer = Floor(a / 65536), bh As Integer = Floor(b / 65536)
  Dim al As Double = a - ah * 65536.0, bl As Double = b - bh * 65536.0
  Dim middle As Double = ah * bl + al * bh
  middle = middle - Floor(middle / 65536) * 65536.0
  Dim product As Double = al * bl + middle * 65536
  Return product - Floor(product / 4294967296.0) * 4294967296.0
End Function

Function Exclusive(a As Double, b As Double) As Double
  Dim ah As Integer = Floor(a / 65536), bh As Integer = Floor(b / 65536)
  Dim al As Integer = CInt(a - ah * 65536.0), bl As Integer = CInt(b - bh * 65536.0)
  Return (ah Xor bh) * 65536.0 + (al Xor bl)
End Function

Function TileHash(column As Integer, row As Integer) As Integer
  Dim h As Double = Exclusive(Times(Unsigned(column), 73856093), Times(Unsigned(row), 19349663))
  Return Floor(Times(Exclusive(h, Floor(h / 8192)), 2654435761.0) / 128)
End Function

Function InWorld(column As Integer, row As Integer) As Boolean
  Return column >= 0 And row >= 0 And column < WorldColumns And row < WorldRows
End Function

' Pictures: white is transparent in sprites.

Sub Fill(p As Picture, x As Integer, y As Integer, w As Integer, h As Integer, colour As Integer)
  Dim g As Graphics = p.Graphics
  g.ForeColor = colour
  g.FillRect x, y, w, h
End Sub

Function MakeBall(size As Integer, fill As Integer, rim As Integer) As Picture
  Dim p As Picture = New Picture(size, size)
  Dim g As Graphics = p.Graphics
  Dim inner As Integer = (size - 4) * (size - 4)
  For y = 0 To size - 1
    For x = 0 To size - 1
      Dim d As Integer = (2 * x + 1 - size) * (2 * x + 1 - size) + (2 * y + 1 - size) * (2 * y + 1 - size)
      If d <= size * size Then
        If d > inner Then g.Pixel(x, y) = rim Else g.Pixel(x, y) = fill
      End If
    Next
  Next
  Return p
End Function

Function MakeMine() As Picture
  Dim p As Picture = MakeBall(20, &h282828, &h505050)
  Fill p, 9, 0, 2, 20, &hC83C28
  Fill p, 0, 9, 20, 2, &hC83C28
  Fill p, 8, 8, 4, 4, &hFAE678
  Return p
End Function

Function MakeShip() As Picture
  Dim p As Picture = New Picture(24, 24)
  Dim g As Graphics = p.Graphics
  For y = 2 To 21
    Dim half As Integer = (y - 2) \ 2 + 1
    For x = 12 - half To 11 + half
      If x = 12 - half Or x = 11 + half Or y = 21 Then g.Pixel(x, y) = &h146496 Else g.Pixel(x, y) = &h50DCFF
    Next
  Next
  Fill p, 10, 12, 4, 4, &hFA3C3C
  Return p
End Function

Function MakeGem() As Picture
  Dim p As Picture = New Picture(12, 12)
  Dim g As Graphics = p.Graphics
  For y = 0 To 11
    For x = 0 To 11
      If Abs(2 * x - 11) + Abs(2 * y - 11) <= 12 Then
        If (x + y) Mod 4 = 0 Then g.Pixel(x, y) = &hDCFFE6 Else g.Pixel(x, y) = &h78FFA0
      End If
    Next
  Next
  Return p
End Function

Function MakeBackdrop() As Picture
  Dim p As Picture = New Picture(128, 128)
  Dim g As Graphics = p.Graphics
  Fill p, 0, 0, 128, 128, Grass
  For y = 0 To 127
    For x = 0 To 127
      Dim v As Integer = (x * x * 3 + y * 5 + (x Xor y)) Mod 23
      If v = 0 Then g.Pixel(x, y) = GrassLight
      If v = 1 Then g.Pixel(x, y) = GrassDark
    Next
  Next
  Return p
End Function

Sub MakePictures()
  pictures(0) = MakeBall(16, &hDC3232, &h8C1414)
  pictures(1) = MakeBall(16, &h325AE6, &h14288C)
  pictures(2) = MakeBall(16, &hF0BE28, &hA06E00)
  pictures(3) = MakeBall(16, &hAA46C8, &h5A1E78)
  pictures(HitPicture) = MakeBall(16, &hFFF078, &hFF8C00)
  pictures(MinePicture) = MakeMine()
  pictures(ShipPicture) = MakeShip()
  pictures(BoltPicture) = MakeBall(8, &hFFFA96, &hFFC83C)
  pictures(GemPicture) = MakeGem()
  pictures(BackdropPicture) = MakeBackdrop()
End Sub

' What the script paints over the backdrop on each tile.
Sub Surface1_PaintTile(g As Graphics, column As Integer, row As Integer)
  If Not InWorld(column, row) Then
    g.ForeColor = Water
    g.FillRect 0, 0, Tile, Tile
    g.ForeColor = Wave
    g.FillRect TileHash(column, row) Mod 32, 18, 24, 3
    g.FillRect TileHash(row, column) Mod 32 + 8, 44, 20, 3
    Exit Sub
  End If
  Dim h As Integer = TileHash(column, row)
  If h Mod 9 = 0 Then
    g.ForeColor = Rock
    g.FillRect 14, 22, 36, 24
    g.ForeColor = RockLight
    g.FillRect 20, 16, 22, 10
  ElseIf h Mod 5 = 0 Then
    Dim shift As Integer = 1
    For k = 0 To 2
      If k = 1 Then g.ForeColor = FlowerYellow Else g.ForeColor = FlowerPink
      g.FillRect 10 + (h \ shift) Mod 40, 10 + (h \ (shift * 4)) Mod 40, 5, 5
      shift = shift * 16
    Next
  End If
  g.ForeColor = Wall
  If column = 0 Then g.FillRect 0, 0, 8, Tile
  If row = 0 Then g.FillRect 0, 0, Tile, 8
  If column = WorldColumns - 1 Then g.FillRect Tile - 8, 0, 8, Tile
  If row = WorldRows - 1 Then g.FillRect 0, Tile - 8, Tile, 8
  Dim x As Integer = column * Tile, y As Integer = row * Tile
  Dim acrossArena As Boolean = x >= ArenaLeft And x < ArenaRight
  Dim downArena As Boolean = y >= ArenaTop And y < ArenaBottom
  g.ForeColor = Fence
  If downArena And x = ArenaLeft Then g.FillRect 0, 0, 3, Tile
  If downArena And x = ArenaRight - Tile Then g.FillRect Tile - 3, 0, 3, Tile
  If acrossArena And y = ArenaTop Then g.FillRect 0, 0, Tile, 3
  If acrossArena And y = ArenaBottom - Tile Then g.FillRect 0, Tile - 3, Tile, 3
  If visited(row * WorldColumns + column) Then
    g.ForeColor = Sand
    g.FillRect 22, 22, 20, 20
  End If
End Sub

' Sprites.

' The score's picture: yellow text on a dark panel, made again for each
' score, the sprite holding the one it shows.
Sub ShowScore()
  Dim text As String = "Score " & Str(score)
  Dim p As Picture = New Picture(TextWidth(text, 12) + 8, TextHeight(12) + 4)
  Dim g As Graphics = p.Graphics
  g.ForeColor = Panel
  g.FillRect 0, 0, p.Width, p.Height
  g.ForeColor = FlowerYellow
  g.DrawString text, 4, 2 + TextAscent(12)
  scoreSprite.Image = p
  scorePicture = p
End Sub

Sub PlaceScore()
  scoreSprite.ScreenX = ViewWidth - 8 - scorePicture.Width
  scoreSprite.ScreenY = 8
End Sub

Function Append(s As Sprite, kind As Integer, look As Integer, x As Integer, y As Integer, size As Integer) As Integer
  sprites(actors) = s
  kinds(actors) = kind
  looks(actors) = look
  xs(actors) = x
  ys(actors) = y
  vxs(actors) = 0
  vys(actors) = 0
  sizes(actors) = size
  hitTimers(actors) = 0
  lives(actors) = 0
  dead(actors) = False
  actors = actors + 1
  Return actors - 1
End Function

Function AddActor(kind As Integer, look As Integer, x As Integer, y As Integer, size As Integer) As Integer
  Return Append(Surface1.NewSprite(pictures(look), x, y), kind, look, x, y, size)
End Function

Sub PushPosition(i As Integer)
  sprites(i).X = xs(i)
  sprites(i).Y = ys(i)
End Sub

Function FindActor(s As Sprite) As Integer
  For i = 0 To actors - 1
    If sprites(i) Is s And Not dead(i) Then Return i
  Next
  Return -1
End Function

Function RandomVelocity(fastest As Integer) As Integer
  Dim v As Integer = NextRandom(fastest) + 1
  If NextRandom(2) <> 0 Then Return v
  Return -v
End Function

Sub PlaceInArena(i As Integer)
  xs(i) = ArenaLeft + NextRandom(ArenaRight - ArenaLeft - sizes(i))
  ys(i) = ArenaTop + NextRandom(ArenaBottom - ArenaTop - sizes(i))
End Sub

Sub MakeSprites()
  For i = 0 To Drifters - 1
    Dim a As Integer = AddActor(Drifter, BallRed + i Mod 4, 0, 0, 16)
    PlaceInArena a
    vxs(a) = RandomVelocity(3)
    vys(a) = RandomVelocity(3)
    PushPosition a
    If i Mod 2 <> 0 Then sprites(a).Group = BallGroupB Else sprites(a).Group = BallGroupA
  Next
  topPriority = Drifters - 1
  For i = 0 To Mines - 1
    Dim m As Integer = AddActor(Mine, MinePicture, 0, 0, 20)
    PlaceInArena m
    vxs(m) = RandomVelocity(1)
    vys(m) = RandomVelocity(1)
    PushPosition m
    sprites(m).Group = MineGroup
    sprites(m).Priority = MinePriority + i
  Next
  ' The player is made by the script itself and attached, not made by the
  ' surface.
  Dim s As Sprite = New Sprite
  s.Image = pictures(ShipPicture)
  pilot = Append(s, Ship, ShipPicture, 1012, 756, 24)
  PushPosition pilot
  s.Priority = PlayerPriority
  s.Group = ShipGroup
  Surface1.Attach s
  scoreSprite = New Sprite
  ShowScore
  scoreSprite.Priority = ScorePriority
  Surface1.Attach scoreSprite
  PlaceScore
End Sub

Sub ShowHit(i As Integer)
  If hitTimers(i) = 0 Then sprites(i).Image = pictures(HitPicture)
  hitTimers(i) = HitFrames
End Sub

Sub Kill(i As Integer)
  sprites(i).Close
  dead(i) = True
End Sub

' Gems stay at the top left of the view however it scrolls.
Sub PlaceGem(i As Integer, index As Integer)
  sprites(i).ScreenX = 8 + 14 * index
  sprites(i).ScreenY = 8
End Sub

Sub Collect(drifter As Integer)
  score = score + 1
  ShowScore
  PlaceInArena drifter
  PushPosition drifter
  Dim gems As Integer = 0
  For i = 0 To actors - 1
    If kinds(i) = Gem And Not dead(i) Then gems = gems + 1
  Next
  If gems >= MaxGems Then Exit Sub
  Dim g As Integer = AddActor(Gem, GemPicture, 0, 0, 12)
  sprites(g).Priority = GemPriority + gems
  PlaceGem g, gems
End Sub

Function Clamp(v As Integer, low As Integer, high As Integer) As Integer
  Return Max(low, Min(v, high))
End Function

Sub KnockBack()
  xs(pilot) = Clamp(xs(pilot) - 16 * lastDx, 0, WorldWidth - sizes(pilot))
  ys(pilot) = Clamp(ys(pilot) - 16 * lastDy, 0, WorldHeight - sizes(pilot))
  PushPosition pilot
End Sub

Sub Turn(i As Integer)
  vxs(i) = -vxs(i)
  vys(i) = -vys(i)
End Sub

Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  collisions = collisions + 1
  Dim a As Integer = FindActor(s1), b As Integer = FindActor(s2)
  If a < 0 Or b < 0 Then Exit Sub
  If kinds(a) > kinds(b) Then
    Dim t As Integer = a
    a = b
    b = t
  End If
  Select Case kinds(a) * 10 + kinds(b)
    Case Drifter * 10 + Drifter
      ' Bounce once per contact: a ball already showing a hit keeps its course.
      If hitTimers(a) = 0 Then Turn a
      If hitTimers(b) = 0 Then Turn b
      ShowHit a
      ShowHit b
    Case Drifter * 10 + Mine
      PlaceInArena a
      PushPosition a
    Case Drifter * 10 + Ship
      Collect a
    Case Drifter * 10 + Bolt
      ShowHit a
      Kill b
    Case Mine * 10 + Mine
      Turn a
      Turn b
    Case Mine * 10 + Ship
      KnockBack
    Case Mine * 10 + Bolt
      Kill b
  End Select
End Sub

' The frame.

Function KeyHeld(k As Integer) As Integer
  If Surface1.KeyTest(k) Then Return 1
  Return 0
End Function

' Presses the keys of the timeline: the virtual key that sets each code.
Sub SetKeys(left As Boolean, up As Boolean, right As Boolean, down As Boolean, space As Boolean)
  HoldKey Key.Left, left
  HoldKey Key.Up, up
  HoldKey Key.Right, right
  HoldKey Key.Down, down
  HoldKey Key.Space, space
End Sub

' The keys the scripted timeline holds at a frame.
Sub PressKeysAt(f As Integer)
  Select Case f Mod 300
    Case 0 To 14: SetKeys False, False, False, False, False
    Case 15 To 69: SetKeys False, False, True, False, False
    Case 70 To 99: SetKeys False, False, True, True, True
    Case 100 To 149: SetKeys False, False, False, True, False
    Case 150 To 174: SetKeys True, False, False, True, True
    Case 175 To 234: SetKeys True, False, False, False, False
    Case 235 To 259: SetKeys False, True, False, False, True
    Case 260 To 289: SetKeys False, True, True, False, False
    Case Else: SetKeys False, False, False, False, True
  End Select
End Sub

Sub DropDead()
  Dim kept As Integer = 0
  For i = 0 To actors - 1
    If Not dead(i) Then
      If kept < i Then
        sprites(kept) = sprites(i)
        kinds(kept) = kinds(i)
        looks(kept) = looks(i)
        xs(kept) = xs(i)
        ys(kept) = ys(i)
        vxs(kept) = vxs(i)
        vys(kept) = vys(i)
        sizes(kept) = sizes(i)
        hitTimers(kept) = hitTimers(i)
        lives(kept) = lives(i)
        dead(kept) = False
      End If
      kept = kept + 1
    End If
  Next
  For i = kept To actors - 1
    sprites(i) = Nothing
  Next
  actors = kept
End Sub

Sub SteerPlayer()
  Dim dx As Integer = KeyHeld(Key.Right) - KeyHeld(Key.Left)
  Dim dy As Integer = KeyHeld(Key.Down) - KeyHeld(Key.Up)
  If dx = 0 And dy = 0 Then Exit Sub
  lastDx = dx
  lastDy = dy
  xs(pilot) = Clamp(xs(pilot) + PlayerSpeed * dx, 0, WorldWidth - sizes(pilot))
  ys(pilot) = Clamp(ys(pilot) + PlayerSpeed * dy, 0, WorldHeight - sizes(pilot))
  PushPosition pilot
End Sub

Sub Bounce(i As Integer)
  Dim high As Integer = ArenaRight - sizes(i)
  xs(i) = xs(i) + vxs(i)
  If xs(i) < ArenaLeft Then xs(i) = 2 * ArenaLeft - xs(i): vxs(i) = -vxs(i)
  If xs(i) > high Then xs(i) = 2 * high - xs(i): vxs(i) = -vxs(i)
  high = ArenaBottom - sizes(i)
  ys(i) = ys(i) + vys(i)
  If ys(i) < ArenaTop Then ys(i) = 2 * ArenaTop - ys(i): vys(i) = -vys(i)
  If ys(i) > high Then ys(i) = 2 * high - ys(i): vys(i) = -vys(i)
End Sub

Sub MoveActors()
  For i = 0 To actors - 1
    If kinds(i) = Drifter Or kinds(i) = Mine Then
      Bounce i
      PushPosition i
    ElseIf kinds(i) = Bolt And Not dead(i) Then
      lives(i) = lives(i) - 1
      If lives(i) = 0 Then
        Kill i
      Else
        xs(i) = xs(i) + vxs(i)
        ys(i) = ys(i) + vys(i)
        PushPosition i
      End If
    End If
  Next
End Sub

Sub FireBolt()
  If frame Mod 6 <> 0 Then Exit Sub
  If KeyHeld(Key.Space) = 0 Then Exit Sub
  Dim b As Integer = AddActor(Bolt, BoltPicture, xs(pilot) + 8, ys(pilot) + 8, 8)
  vxs(b) = BoltSpeed * lastDx
  vys(b) = BoltSpeed * lastDy
  lives(b) = BoltLife
  sprites(b).Group = ShipGroup
  sprites(b).Priority = BoltPriority
End Sub

' Every few frames one ball rises above all the others.
Sub RaisePriority()
  If frame Mod 5 <> 0 Then Exit Sub
  topPriority = topPriority + 1
  sprites((frame \ 5) * 37 Mod Drifters).Priority = topPriority
End Sub

Sub FollowPlayer()
  Dim sx As Integer = xs(pilot) - scrollX, sy As Integer = ys(pilot) - scrollY, size As Integer = sizes(pilot)
  Dim dx As Integer = 0, dy As Integer = 0
  If sx < MarginX Then dx = sx - MarginX
  If sx + size > ViewWidth - MarginX Then dx = sx + size - (ViewWidth - MarginX)
  If sy < MarginY Then dy = sy - MarginY
  If sy + size > ViewHeight - MarginY Then dy = sy + size - (ViewHeight - MarginY)
  If dx = 0 And dy = 0 Then Exit Sub
  Surface1.Scroll dx, dy
  scrollX = scrollX + dx
  scrollY = scrollY + dy
End Sub

Sub MarkTrail()
  Dim column As Integer = (xs(pilot) + sizes(pilot) \ 2) \ Tile, row As Integer = (ys(pilot) + sizes(pilot) \ 2) \ Tile
  If Not InWorld(column, row) Then Exit Sub
  If visited(row * WorldColumns + column) Then Exit Sub
  visited(row * WorldColumns + column) = True
  Surface1.PaintTile column, row
End Sub

' What stays in place on the screen however the view scrolls.
Sub PlaceGems()
  Dim index As Integer = 0
  For i = 0 To actors - 1
    If kinds(i) = Gem Then
      PlaceGem i, index
      index = index + 1
    End If
  Next
  PlaceScore
End Sub

Sub CoolDown()
  For i = 0 To actors - 1
    If hitTimers(i) > 0 Then
      hitTimers(i) = hitTimers(i) - 1
      If hitTimers(i) = 0 Then sprites(i).Image = pictures(looks(i))
    End If
  Next
End Sub

Sub Surface1_NextFrame()
  DropDead
  SteerPlayer
  MoveActors
  FireBolt
  RaisePriority
  FollowPlayer
  MarkTrail
  PlaceGems
  CoolDown
  frame = frame + 1
  If KeyHeld(Key.Escape) <> 0 Then
    Surface1.Stop
  ElseIf scripted Then
    PressKeysAt frame
  End If
End Sub

Sub Main_Open()
  scripted = Not Player()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  MakePictures
  Surface1.Backdrop = pictures(BackdropPicture)
  ' Start with the player's tile in the middle of the view.
  scrollX = 768
  scrollY = 576
  Surface1.ScrollX = scrollX
  Surface1.ScrollY = scrollY
  MakeSprites
  If scripted Then PressKeysAt 0
End Sub

Function Summary() As String
  Return "collisions raised: " & Str(collisions) & Chr(10) & "balls collected: " & Str(score)
End Function
