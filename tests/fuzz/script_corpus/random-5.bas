Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 60718
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(2) As Integer
Dim gsa(3) As Sprite
Const Limit = 32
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
  gsp = Surface1.NewSprite(gp, gi, Limit)
  gsp = Surface1.NewSprite(gp, Floor(49.5), (Surface1.ScrollX \ Abs(-25)))
  gsp = Surface1.NewSprite(gp, Floor(Sqr(Abs(gd))), Len(Mid(gs, 1 + Abs(&h0F Mod 4))))
  If True Then gi = gi + 1 Else gs = ""
  gsp = Surface1.NewSprite(gp, Limit, 9763)
  gsa((&hFF \ -77)) = gsp
End Sub
Sub Surface1_NextFrame()
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = Floor((gd / -20))
  g0.FillRect (50745 Mod RGB(gi And 255, 0, 0)), 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel((Surface1.ScrollX Mod (-11 + gi)), 0)
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  Print Mid(gs & Str(&hCF), 1 + Abs((RGB(&h4F And 255, 0, 0) \ ga(gi)) Mod 4))
  If (Surface1.ScrollX Mod gi) < (&hFF \ (97956 + gi)) Then
    gi = (Limit Mod Surface1.ScrollX)
    gs = Mid(gs & Mid("t2", 1 + Abs(Floor(gd) Mod 4)), 1 + Abs(Abs(RGB(Twice(gi) And 255, 0, 0)) Mod 4))
    gsa(Surface1.ScrollX) = gsp
  ElseIf gsp Is Nothing Then
  Else
    gs = "t4"
  End If
  ga(Floor(Rnd())) = (RGB(Surface1.ScrollX And 255, 0, 0) \ Limit)
  ga(Surface1.ScrollX) = Len(gs & gs & gs)
End Sub
