' A first game: catch the falling stars. The arrow keys move the basket,
' Esc ends the game; a star that touches the basket is caught (a Collision
' between the groups of the basket and the stars) and falls again from the
' top.
'
'   ./scripts/demo.sh --script examples/basic/first_game.bas --window

Window Main 320, 240
  Control Surface1 As SpriteSurface 0, 0, 320, 240
End Window

Dim basket As Sprite
Dim stars(4) As Sprite
Dim caught As Integer

' A picture of one colour; white would be transparent.
Function Filled(w As Integer, h As Integer, colour As Integer) As Picture
  Dim p As Picture = New Picture(w, h)
  Dim g As Graphics = p.Graphics
  g.ForeColor = colour
  g.FillRect 0, 0, w, h
  Return p
End Function

Function MakeStar() As Picture
  Dim p As Picture = New Picture(13, 13)
  Dim g As Graphics = p.Graphics
  For y = 0 To 12
    For x = 0 To 12
      If Abs(x - 6) + Abs(y - 6) <= 6 Then g.Pixel(x, y) = &hFFE040
    Next
  Next
  Return p
End Function

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2 ' a frame every 2/60 s
  Surface1.ClickToStop = False
  Surface1.Backdrop = Filled(64, 64, &h102040)
  basket = Surface1.NewSprite(Filled(48, 12, &hC08040), 136, 220)
  basket.Group = 1
  Dim p As Picture = MakeStar()
  For k = 0 To 4
    stars(k) = Surface1.NewSprite(p, 20 + 61 * k, -60 * k)
    stars(k).Group = 2
  Next
End Sub

Sub Surface1_NextFrame()
  If Surface1.KeyTest(Key.Escape) Then Surface1.Stop
  Dim dx As Integer = 0
  If Surface1.KeyTest(Key.Left) Then dx = dx - 4
  If Surface1.KeyTest(Key.Right) Then dx = dx + 4
  basket.X = basket.X + dx
  For k = 0 To 4
    Dim y As Integer = stars(k).Y + 3
    If y > 240 Then y = -16
    stars(k).Y = y
  Next
End Sub

Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  Dim star As Sprite = s2
  If s1 <> basket Then star = s1
  star.Y = -16
  caught = caught + 1
End Sub

Function Summary() As String
  Return "stars caught: " & Str(caught)
End Function
