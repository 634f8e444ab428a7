' A world bigger than the view: a hot-air balloon drifts right and down,
' and the view follows it with Scroll. The backdrop repeats every 128
' pixels; PaintTile adds a road and signposts from the tile's column and
' row alone. A flag stays fixed on the screen through ScreenX and ScreenY.
'
'   ./scripts/demo.sh --script examples/basic/scroll_world.bas --window

Window Main 416, 288
  Control Surface1 As SpriteSurface 16, 16, 384, 256
End Window

Const StepX = 3, StepY = 1 ' the balloon's speed, in pixels per frame
Const Grass = &h3C8C46, GrassDark = &h2E783C, Clover = &h50A050
Const Road = &hB4A078, RoadLine = &hF0E6C8, Post = &h6E5032

Dim balloon As Sprite
Dim flag As Sprite

Sub Fill(p As Picture, x As Integer, y As Integer, w As Integer, h As Integer, colour As Integer)
  Dim g As Graphics = p.Graphics
  g.ForeColor = colour
  g.FillRect x, y, w, h
End Sub

Sub Disc(p As Picture, left As Integer, top As Integer, size As Integer, fill As Integer, rim As Integer)
  Dim g As Graphics = p.Graphics
  For y = 0 To size - 1
    For x = 0 To size - 1
      Dim d As Integer = (2 * x + 1 - size) * (2 * x + 1 - size) + (2 * y + 1 - size) * (2 * y + 1 - size)
      If d <= size * size Then
        If d > (size - 4) * (size - 4) Then g.Pixel(left + x, top + y) = rim Else g.Pixel(left + x, top + y) = fill
      End If
    Next
  Next
End Sub

' 128 x 128: it covers four tiles before it repeats.
Function MakeBackdrop() As Picture
  Dim p As Picture = New Picture(128, 128)
  Fill p, 0, 0, 128, 128, Grass
  Fill p, 64, 0, 64, 64, GrassDark
  Fill p, 0, 64, 64, 64, GrassDark
  For k = 0 To 7
    Fill p, 9 + 15 * k, 5 + 29 * k Mod 113, 4, 4, Clover
  Next
  Return p
End Function

' The same for a tile every time it comes into the buffer: a road along
' row 2, a signpost on every fourth column of every third row.
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  If ypos = 2 Then
    g.ForeColor = Road
    g.FillRect 0, 16, 64, 32
    g.ForeColor = RoadLine
    g.FillRect 8, 30, 24, 4
  End If
  If xpos Mod 4 = 0 And ypos Mod 3 = 0 Then
    g.ForeColor = Post
    g.FillRect 28, 20, 8, 30
    g.ForeColor = &h2864C8 + &h1E0000 * ((xpos \ 4) And 3)
    g.FillRect 20, 14, 24, 10
  End If
End Sub

Function Place(p As Picture, x As Integer, y As Integer, priority As Integer) As Sprite
  Dim s As Sprite = Surface1.NewSprite(p, x, y)
  s.Priority = priority
  Return s
End Function

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  Surface1.Backdrop = MakeBackdrop()
  Dim tree As Picture = New Picture(28, 28)
  Disc tree, 0, 0, 28, &h287828, &h145014
  Fill tree, 12, 22, 4, 6, Post
  For k = 0 To 23
    Place tree, 40 + 97 * k, 20 + (53 * k) Mod 300, 1
  Next
  Dim b As Picture = New Picture(32, 40)
  Disc b, 3, 0, 26, &hDC3C3C, &h8C1E1E
  Fill b, 11, 28, 10, 8, &h785028 ' the basket
  balloon = Place(b, (384 - 32) \ 2, 256 \ 2 - 20, 10)
  Dim f As Picture = New Picture(20, 28)
  Fill f, 0, 0, 2, 28, &h323232
  Fill f, 2, 1, 16, 11, &hF0C828
  flag = Place(f, 0, 0, 20)
End Sub

Sub Surface1_NextFrame()
  balloon.X = balloon.X + StepX
  balloon.Y = balloon.Y + StepY
  Surface1.Scroll StepX, StepY
  flag.ScreenX = 8
  flag.ScreenY = 8
End Sub

Function At(s As Sprite) As String
  Return "(" & Str(s.ScreenX) & ", " & Str(s.ScreenY) & ")"
End Function

Function Summary() As String
  Return "view scrolled to (" & Str(Surface1.ScrollX) & ", " & Str(Surface1.ScrollY) & ")" & Chr(10) & _
    "balloon on the screen at " & At(balloon) & ", flag at " & At(flag)
End Function
