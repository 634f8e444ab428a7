Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 6
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(3) As Integer
Dim gsa(3) As Sprite
Const Limit = 9
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  Select Case Len(Str((8 + 17389)))
    Case 0, 1
      Dim g0 As Graphics = Make(3).Graphics
      g0.ForeColor = (Limit + (&h9F * &h1F))
      g0.FillRect Len(Mid(gs, 1 + Abs(gi Mod 4))), 0, 2, 2
      g0.Pixel(1, 1) = g0.Pixel(Floor(Rnd()), 0)
    Case 2 To 5
      gsa(&hFF) = gsp
    Case Else
      gi = -82
  End Select
  gp = Make(gi)
  gsp.Group = (Surface1.ScrollX Mod RGB(gi And 255, 0, 0))
  Touch gsa(0)
  Do
    gs = Str((Twice((gi Mod &h6F)) Mod (gi \ (gi \ 13414))))
  Loop Until Not Not Not gb
End Sub
Sub Surface1_NextFrame()
  gsp = Surface1.NewSprite(gp, (Surface1.ScrollX Mod Abs(97599)), (Len(gs) + Len(gs)))
  While Not Surface1.KeyTest(Key.Left)
    gs = Mid(Str(gi), 1 + Abs(Len(Str((18284 * gi))) Mod 4))
    Exit While
  Wend
  If gsp Is Nothing Then gi = gi + 1 Else gs = ""
  If True Then gi = gi + 1 Else gs = ""
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
